// Latency of the OPC client against the PLC peer: one Read round trip, one
// Write round trip, and reading a box's 33 tags (data-ready and the 32 data
// tags, one read each, as the reading thread does). Prints p50, p99 and the
// mean of each.
//
//   opc_bench [ROUNDS]            starts build/bin/plc-peer on a free port
//   opc_bench ROUNDS ENDPOINT     uses a running peer (or another server with the demo tags)
#include "tools/peers/PlcPeer.h"
#include "opc/OpcClient.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

namespace {

using Micros = std::chrono::duration<double, std::micro>;

void measure(const char* what, int rounds, const std::function<void()>& once) {
    for (int i = 0; i < std::max(rounds / 10, 5); ++i) once();  // warm up
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(rounds));
    for (int i = 0; i < rounds; ++i) {
        const auto start = opc::Clock::now();
        once();
        times.push_back(Micros(opc::Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) {
        return times[static_cast<std::size_t>(q * (times.size() - 1))];
    };
    std::printf("%-34s rounds %6d  p50 %9.1f us  p99 %9.1f us  mean %9.1f us\n", what, rounds,
                at(0.50), at(0.99),
                std::accumulate(times.begin(), times.end(), 0.0) / times.size());
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
    std::unique_ptr<peers::PlcPeer> peer;
    std::string endpoint;
    if (argc > 2) {
        endpoint = argv[2];
    } else {
        if (!peers::PlcPeer::installed()) {
            std::fprintf(stderr,
                         "node-opcua is not installed: run tools/peers/plc-peer-install %s\n",
                         STATION_PLC_PEER_DIR);
            return 1;
        }
        peer = std::make_unique<peers::PlcPeer>(
            std::vector<std::string>{"--no-wait-dsr", "0000012340000004711R1005%850g"});
        endpoint = peer->endpoint();
    }
    try {
        opc::OpcClient client;
        const std::int32_t c = client.ConnectOPC("", endpoint, -1);
        const std::int32_t g = client.AddOPCGroup(c, "", 0, 0);
        const std::int32_t dtr = client.AddOPCItem(c, g, "Linha04.Balanca.DTR");
        const std::int32_t dsr = client.AddOPCItem(c, g, "Linha04.Balanca.DSR");
        std::vector<std::int32_t> data;
        for (int i = 0; i < 32; ++i)
            data.push_back(
                client.AddOPCItem(c, g, "Linha04.Balanca.Dados[" + std::to_string(i) + "]"));

        measure("Read (one tag)", rounds, [&] { client.ReadOPCItem(c, g, dtr); });
        measure("Write (one tag)", rounds, [&] { client.WriteOPCItem(c, g, dsr, "1"); });
        measure("box: DTR and 32 data tags", std::max(rounds / 10, 20), [&] {
            if (client.ReadOPCItem(c, g, dtr).text != "1") throw opc::OpcError("DTR is not 1");
            std::string box;
            for (std::int32_t item : data) {
                const std::string code = client.ReadOPCItem(c, g, item).text;
                if (!code.empty()) box += static_cast<char>(std::stoi(code));
            }
            if (box.size() != 29)
                throw opc::OpcError("box of " + std::to_string(box.size()) + " characters");
        });
        client.DisconnectOPC(c);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "opc_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
