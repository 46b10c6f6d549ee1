#include "equipment/Balanca.h"

#include "equipment/NumberText.h"

#include <cmath>

namespace equipment {

QStringView copyText(QStringView text, qsizetype position, qsizetype count) {
    if (position < 1) position = 1;
    if (count <= 0 || position > text.size()) return {};
    return text.sliced(position - 1, std::min(count, text.size() - position + 1));
}

TBalanca::TBalanca(QChar decimalSeparator) : FSeparador(decimalSeparator) {}

namespace {

// The frame without its carriage returns and line feeds; positions are counted on this text.
QString withoutLineBreaks(QStringView frame) {
    QString t;
    t.reserve(frame.size());
    for (QChar c : frame)
        if (c != u'\r' && c != u'\n') t.append(c);
    return t;
}

}  // namespace

std::optional<double> TBalanca::weightField(QStringView t) const {
    QString w = copyText(t, PosicaoInicioPeso, TamanhoPeso).toString();
    // The scale's first comma and first point are dropped: the decimals come from NUMERO_DECIMAIS.
    if (const qsizetype c = w.indexOf(u','); c >= 0) w.remove(c, 1);
    if (const qsizetype p = w.indexOf(u'.'); p >= 0) w.remove(p, 1);
    // Digits, blanks and one more point are all the field may hold.
    QString x = w;
    if (const qsizetype p = x.indexOf(u'.'); p >= 0) x.remove(p, 1);
    x.remove(u' ');
    if (SomenteNumeros(w) != x) return std::nullopt;
    double v = 0;
    if (!textToFloat(w, FSeparador, v)) return std::nullopt;
    const double weight = v / std::pow(10.0, CasasDecimaisPeso);
    if (!std::isfinite(weight)) return std::nullopt;
    return weight;
}

void TBalanca::processarString(QStringView stringBalanca) {
    FStringProcessada = false;
    QStringView f = stringBalanca;
    if (TamanhoBuffer > 0) {
        if (f.size() < TamanhoBuffer) {
            FPeso = FPesoAnterior;
            FPesoEstavel = FPesoEstavelAnterior;
            return;
        }
        f = f.first(TamanhoBuffer);
    }
    const QString t = withoutLineBreaks(f);
    // A frame whose weight field is not a number gives no reading: the weight
    // and stability stay those of the last good frame, and the caller sees
    // StringProcessada() false (it must not take another box's weight).
    const std::optional<double> weight = weightField(t);
    if (!weight) return;
    FPeso = *weight;
    if (FPeso == FPesoAnterior)
        ++FQuantidadeVezesPesoVerificado;
    else
        FQuantidadeVezesPesoVerificado = 0;

    bool stable;
    if (UtilizaEstabilizacaoBalanca == 1 &&
        copyText(t, PosicaoCaracterEstabilizacao, 1) == CaracterPesoEstavel)
        stable = true;
    else if (UtilizaEstabilizacaoBalanca != 0)
        stable = false;
    else
        stable = FQuantidadeVezesPesoVerificado >= QuantidadeVerificacoesPeso;
    // A station that configures neither method never gets a stable weight.
    if (QuantidadeVerificacoesPeso == 0 && UtilizaEstabilizacaoBalanca == 0) stable = false;
    if (UtilizaProtocoloPrt1) stable = true;

    FPesoEstavel = stable;
    FPesoAnterior = FPeso;
    FPesoEstavelAnterior = FPesoEstavel;
    FStringProcessada = true;
}

void TBalanca::geraStringLeitura(QStringView chunk, QString& frame) {
    FStringSerial.append(chunk);
    const qsizetype n = TamanhoBuffer != 0 ? TamanhoBuffer : kDefaultSocketFrame;
    if (FStringSerial.size() < n) return;

    qsizetype k = 0;  // position, from 1, of the start character
    if (CaracterInicioString >= 0 && CaracterInicioString <= 0xFFFF) {
        const qsizetype i =
            FStringSerial.indexOf(QChar(static_cast<char16_t>(CaracterInicioString)));
        k = i + 1;
    }
    if (k > 0) {
        const QStringView c = copyText(FStringSerial, k + 1, n);
        if (c.size() < n) {
            // Incomplete frame: keep it, starting at its start character.
            FStringSerial.remove(0, k - 1);
            frame.clear();
        } else {
            frame = c.toString();
            if (k + n > 0) FStringSerial.remove(0, k + n);
        }
    } else {
        frame.clear();
    }
    if (FStringSerial.size() > kMaxStream)
        FStringSerial.remove(0, FStringSerial.size() - kMaxStream);
}

}  // namespace equipment
