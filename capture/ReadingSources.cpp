#include "capture/ReadingSources.h"

#include "capture/AsuanSource.h"
#include "capture/CaptureStatements.h"
#include "capture/ErrorCatalogue.h"
#include "capture/EventLog.h"
#include "capture/ReadingChecks.h"
#include "database/QueryHelpers.h"
#include "equipment/NumberText.h"
#include "equipment/PeripheralSetup.h"
#include "equipment/ReceiveBuffers.h"

#include <chrono>
#include <cmath>

namespace capture {

using db::num;
using db::txt;

using equipment::ReceiveBuffers;

QString CompletarZeros(const QString& text, int width) {
    return text.size() >= width ? text : QString(width - text.size(), u'0') + text;
}

namespace {

// A waiting source re-reads its channel at least this often; a write of a
// receive buffer or a stop wakes it sooner.
constexpr std::chrono::milliseconds kWaitSlice{1000};

// Readings a full queue could not keep become one rejected box once the
// readings queued before them are handled, so the loss is an event row in its
// place (and, for Torfresma, a "400: " reply on the first lost message's
// connection).
bool reportLost(ReceiveBuffers& buffers, ReceiveBuffers::Channel channel, BoxState& box) {
    const ReceiveBuffers::Lost lost = buffers.takeLost(channel);
    if (lost.count == 0) return false;
    box.leiturasPerdidas = lost.count;
    box.FRetorno = lost.first;
    box.conexao = lost.connection;
    box.vERRO =
        catalogueMessage(ErrorCatalogue::ERROR_0001) +
        QStringLiteral(": fila de leituras cheia, %1 leitura(s) descartada(s)").arg(lost.count);
    return true;
}

// Readings the vendor link refused (too many a second from one connection)
// become one event row per summary, with no label and no reply.
bool reportRefused(ReceiveBuffers& buffers, ReceiveBuffers::Channel channel, BoxState& box) {
    const ReceiveBuffers::Refused refused = buffers.takeRefused(channel);
    if (refused.count == 0) return false;
    box.leiturasRecusadas = refused.count;
    box.vERRO =
        catalogueMessage(ErrorCatalogue::ERROR_0001) +
        QStringLiteral(": %1, %2 leituras descartadas").arg(refused.source).arg(refused.count);
    return true;
}

// The pre-label's line, as the capture of a reader or Aplipack box checks it.
void lineOfPreLabel(db::Database& database, BoxState& box, const RowValues& pre) {
    box.preEtiquetaExiste = true;
    box.idPreEtiqueta = col(pre, "id_pre_etiqueta").toFloat();
    box.vLinhaProducao = col(pre, "id_linha_producao").toFloat();
    const RowValues lineRow = firstRow(database, statements::Q_LinhaProducao(),
                                       {{"id_linha_producao", num(box.vLinhaProducao)}});
    if (lineRow.isEmpty()) {
        box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0014);
        return;
    }
    box.vLimite = static_cast<int>(col(lineRow, "timeout_pesagem").toInteger());
    box.vImprimiEtiquetaErro = static_cast<int>(col(lineRow, "imprime_etiqueta_erro").toInteger());
}

// ---------------------------------------------------------------- reader and scale

class SerialReaderScaleSource : public ReadingSource {
public:
    explicit SerialReaderScaleSource(const ReadingSourceContext& c) : c_(c) {}

    BoxState CapturarLeitura(const std::atomic<bool>& stop) override {
        BoxState box;
        // The box starts with an empty scale buffer: a frame from before it
        // weighed the box before. What the scale sends from now on is this
        // box's, up to the end of its weighing window.
        const bool ipScale =
            c_.devices && c_.devices->parametroPeriferico.balancaComunicacao == u"I";
        c_.buffers.take(ipScale ? ReceiveBuffers::ssClientBalanca : ReceiveBuffers::ComPortBalanca);
        c_.log.Monitoragem(monitor::inicioGetValue());
        // 1. The reader's code, taken once and oldest first: codes read while
        // the previous box was weighed or printed wait in order for their turn.
        QString code;
        for (;;) {
            if (stop) return box;
            const std::uint64_t seen = c_.buffers.generation();
            if (reportLost(c_.buffers, ReceiveBuffers::ComPortLeitor, box)) return box;
            code = c_.buffers.take(ReceiveBuffers::ComPortLeitor).trimmed();
            if (!code.isEmpty()) break;
            c_.buffers.waitForChange(seen, stop, kWaitSlice);
        }
        // 2. Exactly 25 characters.
        if (code.size() != 25) {
            box.FRetorno = QStringLiteral("00000000000000000000000000000g");
            box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0019) + QStringLiteral(": ") + code;
            return box;
        }
        box.FRetorno = code;
        // 3. The pre-label id; reader text that is not a number is the
        // reader's fault (ERROR_0019), not the line's.
        const QString id = code.mid(9, 10);
        if (id.isEmpty() || id == u"0000000000") {
            box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0001);
            return box;
        }
        double preLabelId = 0;
        if (!ReadingChecks::wholeNumber(id, preLabelId)) {
            box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0019) + QStringLiteral(": ") + code;
            return box;
        }
        // 4. Pre-label and line.
        const RowValues pre = firstRow(c_.database, statements::preLabelById(),
                                       {{"id_pre_etiqueta", num(preLabelId)}});
        if (pre.isEmpty()) {
            box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0004);
            return box;
        }
        lineOfPreLabel(c_.database, box, pre);
        if (!box.ok()) return box;
        // 5. The weighing window.
        const QString weight = weigh(box.vLimite, stop);
        if (weight.isEmpty()) {
            box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0002);
            return box;
        }
        box.FRetorno += weight + QLatin1Char('g');
        return box;
    }

private:
    // The weight, in grams as number text, last read from the frames since
    // the box started, within `windowMs` ms of real elapsed time (a steady
    // clock: midnight changes nothing); empty when no frame gave a weight.
    QString weigh(int windowMs, const std::atomic<bool>& stop) {
        equipment::PeripheralSetup* d = c_.devices;
        if (!d || !d->objBalanca) return {};
        const bool ip = d->parametroPeriferico.balancaComunicacao == u"I";
        d->pesagemAtiva = true;
        if (c_.sincronizar) c_.sincronizar();
        // The scale's latest frame since the box started counts: a window of
        // 0 ms is one pass over it, a longer one follows the frames as they
        // come and keeps the last weight.
        const auto start = std::chrono::steady_clock::now();
        const auto window = std::chrono::milliseconds(std::max(0, windowMs));
        QString kg;
        for (;;) {
            const std::uint64_t seen = c_.buffers.generation();
            QString text;
            if (ip) {
                d->objBalanca->UltimaLeituraBalanca = QDateTime::currentDateTime();
                // Each read of the stream is consumed once, so a frame split
                // over two reads is joined, never spliced with old text.
                d->objBalanca->geraStringLeitura(c_.buffers.take(ReceiveBuffers::ssClientBalanca),
                                                 text);
            } else {
                text = c_.buffers.take(ReceiveBuffers::ComPortBalanca).trimmed();
            }
            if (!text.isEmpty()) {
                const QString w = d->LeituraGenerica(text);
                if (!w.isEmpty()) kg = w;
            }
            const auto elapsed = std::chrono::steady_clock::now() - start;
            if (elapsed >= window || stop) break;
            c_.buffers.waitForChange(
                seen, stop,
                std::chrono::duration_cast<std::chrono::milliseconds>(window - elapsed) +
                    std::chrono::milliseconds(1));
        }
        d->pesagemAtiva = false;
        double v = 0;
        if (kg.isEmpty() || !equipment::textToFloat(kg, d->objBalanca->decimalSeparator(), v))
            return {};
        return QString::number(std::llround(v * 1000));
    }

    ReadingSourceContext c_;
};

// ---------------------------------------------------------------- Torfresma

class TorfresmaSource : public ReadingSource {
public:
    explicit TorfresmaSource(const ReadingSourceContext& c) : c_(c) {}

    BoxState CapturarLeitura(const std::atomic<bool>& stop) override {
        BoxState box;
        c_.log.Monitoragem(monitor::inicioGetValue());
        for (;;) {
            if (stop) return box;
            const std::uint64_t seen = c_.buffers.generation();
            if (reportRefused(c_.buffers, ReceiveBuffers::ssServerAutomatizacao, box)) return box;
            if (reportLost(c_.buffers, ReceiveBuffers::ssServerAutomatizacao, box)) return box;
            // Oldest first: messages received while a box was handled wait in order.
            const QString message =
                c_.buffers.takeVendorMessage(ReceiveBuffers::ssServerAutomatizacao, &box.conexao);
            if (!message.isEmpty()) {
                static const char* const kLineFailures[] = {"ERRO1", "ERRO2", "ERRO3", "ERRO4"};
                for (int i = 0; i < 4; ++i) {
                    if (message.contains(QLatin1String(kLineFailures[i]))) {
                        box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0024 + i);
                        // A line failure repeated is a failure of another box:
                        // the next one is taken too. The messages queued after
                        // it stay.
                        c_.buffers.set(ReceiveBuffers::ControleValor, QString());
                        break;
                    }
                }
                c_.log.Monitoragem(monitor::stringAnteriorTorfresma(FStringAnterior));
                c_.log.Monitoragem(monitor::stringLidaAtual(message));
                // The same message again on the same connection is a repeat
                // and yields no box. On another connection it is the vendor
                // sending the box again after its connection dropped before
                // the reply: it is handled, so the vendor gets an answer (the
                // box already registered gives ERROR_0005).
                const bool repeat =
                    message == FStringAnterior && (box.conexao == 0 || previousConnection_ == 0 ||
                                                   box.conexao == previousConnection_);
                box.FRetorno = repeat ? QString() : message;
                takenConnection_ = box.conexao;
                return box;
            }
            c_.buffers.waitForChange(seen, stop, kWaitSlice);
        }
    }
    void consumed(const QString& reading) override {
        FStringAnterior = reading;
        previousConnection_ = takenConnection_;
    }

private:
    ReadingSourceContext c_;
    QString FStringAnterior;
    std::uint64_t takenConnection_ = 0;  // the connection of the message last taken
    std::uint64_t previousConnection_ =
        0;  // the connection FStringAnterior came from (0: not known)
};

// ---------------------------------------------------------------- Aplipack

class AplipackSource : public ReadingSource {
public:
    explicit AplipackSource(const ReadingSourceContext& c) : c_(c) {}

    BoxState CapturarLeitura(const std::atomic<bool>& stop) override {
        BoxState box;
        c_.log.Monitoragem(monitor::inicioGetValue());
        QString message;
        for (;;) {
            if (stop) return box;
            const std::uint64_t seen = c_.buffers.generation();
            if (reportLost(c_.buffers, ReceiveBuffers::ssClientAutomatizacao, box)) return box;
            // Oldest first: messages received while a box was handled wait in order.
            message = c_.buffers.takeVendorMessage(ReceiveBuffers::ssClientAutomatizacao);
            if (!message.isEmpty()) break;
            c_.buffers.waitForChange(seen, stop, kWaitSlice);
        }
        c_.log.Monitoragem(monitor::retornoPlc(message));
        // The message is vControleValor now: the vendor repeating it gives no second box.
        if (message.contains(QLatin1String("NO LEIDO"))) {
            box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0023);
            return box;
        }
        const QString alphaId = message.mid(2, 7);
        // Weight in kilograms with "." as the decimal point.
        QString weight = message.mid(20, 5);
        if (alphaId.isEmpty() || alphaId == u"000000") {
            box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0001);
            return box;
        }
        if (weight.isEmpty() || weight == u"00000" || weight == u"000000") {
            box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0002);
            return box;
        }
        const double kg = equipment::TextoParaReal(QString(weight).replace(u'.', u','), -1, u',');
        if (kg < 0) {  // not a number: a garbled message has no weight
            box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0002);
            return box;
        }
        const RowValues pre = firstRow(c_.database, statements::preLabelByAlphaId(),
                                       {{"vIdAlfanumerico", txt(alphaId)}});
        if (pre.isEmpty()) {
            box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0004);
            return box;
        }
        lineOfPreLabel(c_.database, box, pre);
        if (!box.ok()) return box;
        double product = 0;
        if (!ReadingChecks::wholeNumber(message.mid(10, 6), product)) {
            box.vERRO = catalogueMessage(ErrorCatalogue::ERROR_0001);
            return box;
        }
        box.FRetorno = CompletarZeros(QString::number(product, 'f', 0), 9) +
                       CompletarZeros(QString::number(box.idPreEtiqueta, 'f', 0), 10) +
                       QStringLiteral("R1") + message.mid(16, 3) + QLatin1Char('%') +
                       QString::number(std::llround(kg * 1000)) + QLatin1Char('g');
        return box;
    }

private:
    ReadingSourceContext c_;
};

}  // namespace

std::unique_ptr<ReadingSource> makeReadingSource(const LineContext& line,
                                                 const ReadingSourceContext& context) {
    switch (line.supplier) {
        case Supplier::Asuan:
            return std::make_unique<AsuanSource>(context);
        case Supplier::Torfresma:
            return std::make_unique<TorfresmaSource>(context);
        case Supplier::Aplipack:
            return std::make_unique<AplipackSource>(context);
        case Supplier::SerialReaderScale:
            break;
    }
    return std::make_unique<SerialReaderScaleSource>(context);
}

}  // namespace capture
