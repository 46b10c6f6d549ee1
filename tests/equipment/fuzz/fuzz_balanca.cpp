// Fuzz target: the scale string parser. The first bytes choose a layout
// (positions, lengths, decimals, stability rules, start character, frame
// length, decimal separator); the rest is a socket stream fed in chunks and
// frames given to processarString. Nothing may crash, the kept stream never
// exceeds its bound, a frame cut from the stream has the frame's length, and
// a weight is always a finite number.
#include "equipment/Balanca.h"
#include "equipment/Cp1252.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 12) return 0;
    auto s16 = [&](int i) { return static_cast<std::int16_t>(data[i] | (data[i + 1] << 8)); };
    equipment::TBalanca b((data[0] & 1) ? u',' : u'.');
    b.PosicaoInicioPeso = static_cast<std::int16_t>(static_cast<std::int8_t>(data[1]));
    b.TamanhoPeso = static_cast<std::int16_t>(static_cast<std::int8_t>(data[2]));
    b.CasasDecimaisPeso = s16(3);
    b.PosicaoCaracterEstabilizacao = static_cast<std::int8_t>(data[5]);
    b.UtilizaEstabilizacaoBalanca = static_cast<std::int16_t>(data[6] % 3);
    b.QuantidadeVerificacoesPeso = static_cast<std::int16_t>(static_cast<std::int8_t>(data[7]));
    b.UtilizaProtocoloPrt1 = data[0] & 2;
    b.CaracterInicioString = (data[0] & 4) ? data[8] : static_cast<std::int8_t>(data[8]) * 1000;
    b.TamanhoBuffer = static_cast<std::int16_t>(static_cast<std::int8_t>(data[9]));
    b.CaracterPesoEstavel = QString(QChar(data[10]));
    const std::uint8_t chunkLimit = data[11] | 1;

    const QString stream =
        equipment::fromCp1252(QByteArrayView(data + 12, static_cast<qsizetype>(size - 12)));
    const qsizetype frameLength =
        b.TamanhoBuffer != 0 ? b.TamanhoBuffer : equipment::TBalanca::kDefaultSocketFrame;
    QString frame;
    for (qsizetype at = 0; at < stream.size();) {
        const qsizetype n =
            std::min<qsizetype>(1 + stream[at].unicode() % chunkLimit, stream.size() - at);
        const QStringView chunk = QStringView(stream).sliced(at, n);
        const QString before = frame;
        b.geraStringLeitura(chunk, frame);
        if (b.StringSerial().size() > equipment::TBalanca::kMaxStream) std::abort();
        if (frame != before && !frame.isEmpty() && frame.size() != frameLength) std::abort();
        b.processarString(frame);
        if (!std::isfinite(b.Peso())) std::abort();
        b.processarString(chunk);
        if (!std::isfinite(b.Peso())) std::abort();
        at += n;
    }
    return 0;
}
