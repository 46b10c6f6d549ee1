// Throughput of the scale string parser and the serial packet splitter, so
// later changes can be compared: frames parsed per second by TBalanca (serial
// packets, and socket streams cut by geraStringLeitura), packets split per
// second by PacketSplitter.
#include "equipment/Balanca.h"
#include "equipment/PacketSplitter.h"

#include <benchmark/benchmark.h>

#include <QList>
#include <QString>

namespace {

// Each frame from frames() is 15 characters long, which is what TamanhoBuffer is set to; if the
// two drift apart, BM_ProcessarString reports its frames as rejected.
equipment::TBalanca toledoLayout() {
    equipment::TBalanca b(u',');
    b.PosicaoCaracterEstabilizacao = 2;
    b.CaracterPesoEstavel = QStringLiteral(" ");
    b.PosicaoInicioPeso = 4;
    b.TamanhoPeso = 6;
    b.CasasDecimaisPeso = 3;
    b.UtilizaEstabilizacaoBalanca = 1;
    b.CaracterInicioString = 2;
    b.TamanhoBuffer = 15;  // "0 0", 5 digits, 6 digits, CR
    return b;
}

// Frame i carries i*1237 % 100000 as five digits: for i = 2 that is 2474, giving "0
// 002474000000\r".
QList<QString> frames() {
    QList<QString> f;
    for (int i = 0; i < 64; ++i)
        f << QStringLiteral("0 0") + QString::number(i * 1237 % 100000).rightJustified(5, u'0') +
                 QStringLiteral("000000\r");
    return f;
}

void BM_ProcessarString(benchmark::State& state) {
    equipment::TBalanca b = toledoLayout();
    const QList<QString> f = frames();
    qsizetype i = 0;
    for (auto _ : state) {
        // `& 63` cycles through the 64 frames only because 64 is a power of two; a different frame
        // count needs a different index here.
        b.processarString(f[i++ & 63]);
        benchmark::DoNotOptimize(b.Peso());
    }
    // Checks only the state left by the last frame parsed.
    if (!b.StringProcessada()) state.SkipWithError("frames rejected by the length check");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProcessarString);

void BM_GeraStringLeituraAndParse(benchmark::State& state) {
    equipment::TBalanca b = toledoLayout();
    QString stream;
    // Each frame is preceded by character 2, making 16 characters a frame and 1024 for the stream.
    for (const QString& f : frames()) stream += QChar(2) + f;
    // Reads of 7 characters, as a socket delivers them at 9600 baud.
    QList<QStringView> chunks;
    // 1024 characters give 147 chunks: 146 of 7 characters and a last one of 2.
    for (qsizetype at = 0; at < stream.size(); at += 7) chunks << QStringView(stream).mid(at, 7);
    qsizetype i = 0;
    std::int64_t parsed = 0;
    QString frame;
    for (auto _ : state) {
        frame.clear();
        // Only reads that produce a whole frame are parsed and counted, so the rate is frames per
        // second, not reads.
        b.geraStringLeitura(chunks[i++ % chunks.size()], frame);
        if (!frame.isEmpty()) {
            b.processarString(frame);
            ++parsed;
        }
    }
    state.SetItemsProcessed(parsed);
}
BENCHMARK(BM_GeraStringLeituraAndParse);

void BM_PacketSplitter(benchmark::State& state) {
    equipment::PacketSplitter s;
    s.setStartText("\x02");
    s.setStopText("\r");
    std::int64_t packets = 0;
    s.setPacketHandler([&](QByteArrayView) { ++packets; });
    QByteArray stream;
    for (const QString& f : frames()) stream += '\x02' + f.toLatin1();
    // Chunk sizes of 1, 32 and 4096 bytes; 4096 is larger than the 1024-byte stream, so std::min
    // feeds the whole stream in one call.
    const qsizetype chunk = state.range(0);
    for (auto _ : state)
        for (qsizetype at = 0; at < stream.size(); at += chunk)
            s.feed(QByteArrayView(stream).sliced(at, std::min(chunk, stream.size() - at)));
    state.SetItemsProcessed(packets);
    // Counts every byte of the stream once per iteration.
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(BM_PacketSplitter)->Arg(1)->Arg(32)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
