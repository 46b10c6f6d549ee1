// TBalanca: the scale string parser. Takes one frame of a scale's text (a
// serial packet, or a frame cut out of the scale socket's stream by
// geraStringLeitura), reads the weight field and the stability character at
// the station's positions, converts the weight with the station's decimal
// separator and implied decimals, and judges stability by the stability
// character, by repeated equal readings, or always (Prix protocol).
//
// A malformed frame (too short, or a weight field that is not a number) never
// raises and gives no reading: StringProcessada() turns false and the weight
// and stability stay those of the last good frame. The socket stream it keeps is at most 200
// characters after each cut, so no input of any length grows it without limit.
//
// One instance per reading thread; not locked: only that thread may call it.
#pragma once

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace equipment {

class TBalanca {
public:
    // Longest socket stream kept after a cut.
    static constexpr qsizetype kMaxStream = 200;
    // Frame length on a socket when TamanhoBuffer is 0.
    static constexpr int kDefaultSocketFrame = 25;

    explicit TBalanca(QChar decimalSeparator);

    // Parses one frame; updates Peso, PesoEstavel and StringProcessada (false:
    // no reading from this frame, Peso and PesoEstavel unchanged).
    void processarString(QStringView stringBalanca);
    // Appends a socket chunk to the stream and, when a whole frame (the
    // TamanhoBuffer characters after the start character, or 25) is there,
    // cuts it out into `frame`. Leaves `frame` as it was while the stream is
    // shorter than one frame; empties it when no frame was cut.
    void geraStringLeitura(QStringView chunk, QString& frame);

    // Layout settings (SmallInt fields keep the low 16 bits of what is set).
    std::int16_t PosicaoCaracterEstabilizacao = 0;
    QString CaracterPesoEstavel;
    std::int16_t PosicaoInicioPeso = 0;
    std::int16_t TamanhoPeso = 0;
    std::int16_t CasasDecimaisPeso = 0;
    std::int16_t UtilizaEstabilizacaoBalanca = 0;
    std::int16_t QuantidadeVerificacoesPeso = 0;
    bool UtilizaProtocoloPrt1 = false;
    std::int32_t CaracterInicioString = 0;
    std::int16_t TamanhoBuffer = 0;
    QDateTime UltimaLeituraBalanca;  // written by the capture cycle; not read here

    // Results.
    double Peso() const { return FPeso; }
    bool PesoEstavel() const { return FPesoEstavel; }
    bool StringProcessada() const { return FStringProcessada; }
    int QuantidadeVezesPesoVerificado() const { return FQuantidadeVezesPesoVerificado; }
    const QString& StringSerial() const { return FStringSerial; }

    // The decimal separator the weight field is read with.
    QChar decimalSeparator() const { return FSeparador; }

    // Test and restart access to the fallback weight of the next frame.
    double PesoAnterior() const { return FPesoAnterior; }
    void setPesoAnterior(double v) { FPesoAnterior = v; }

private:
    std::optional<double> weightField(QStringView text) const;

    QChar FSeparador;
    double FPesoAnterior = 0;
    double FPeso = 0;
    bool FPesoEstavel = false;
    bool FStringProcessada = false;
    bool FPesoEstavelAnterior = false;
    QString FStringSerial;
    int FQuantidadeVezesPesoVerificado = 0;
};

// The characters of text from position p (counted from 1; below 1 counts as
// 1), at most n of them: fewer when the text ends first, none when p is
// beyond the end or n <= 0.
QStringView copyText(QStringView text, qsizetype position, qsizetype count);

}  // namespace equipment
