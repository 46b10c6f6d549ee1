// PendingLabels: the boxes whose label the printer has not taken yet
// (ZENIR_PCP.ETIQUETA_PENDENTE). A box's row is written in the box's own
// transaction with the label record its print is handed; it is deleted once
// the printer took the label, and keeps the last failure's reason (MOTIVO, as
// the operator reads it) and the number of failed prints meanwhile. What is
// left after a failure or a killed station is printed again from the kept
// record (PendingLabelPrinter), or cancelled by the operator.
//
// Any thread; each call runs its statements on the database given (a call
// that writes more than one row holds one transaction).
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace db {
class Database;
}

namespace capture {

// The reason of a label whose print was under way when the station stopped.
inline constexpr char kImpressaoInterrompida[] =
    "impressão interrompida durante o envio: confira se a etiqueta saiu";

struct PendingLabel {
    double idLoteEntrada = 0;
    double idProducaoAutomatica = 0;  // the box's accepted event row (0: none)
    double idLinhaProducao = 0;
    QString numeroCaixa;
    QString estacao;
    QDateTime dataCriacao;  // server time of the box's registration
    QString motivo;         // the last failure's reason; empty before the first
    int tentativas = 0;     // failed prints so far
    QByteArray etiqueta;    // the kept label record (labels/LabelRecordText.h)

    bool interrupted() const { return motivo == QString::fromUtf8(kImpressaoInterrompida); }
};

// How old a pending label may be and still be printed without the operator
// asking: STATION_PENDING_LABEL_MAX_AGE_MIN (minutes, the station.conf key
// pending-label-age), 10 when unset. Older ones are only listed. Throws
// std::invalid_argument naming the value when it is not a whole number >= 0.
std::chrono::minutes pendingLabelMaxAge();

class PendingLabels {
public:
    explicit PendingLabels(db::Database& database) : database_(database) {}

    // The box's row; REQUIRES the box's transaction open on this thread.
    void add(const PendingLabel& label);
    // The printer took the label: the row goes. Returns whether it was there.
    // When the delete fails (db::DatabaseError, rethrown) the entry is kept
    // in the process as taken: no print of this process starts for it again,
    // and its row goes with the next call of takenEarlier().
    bool taken(double idLoteEntrada);
    // True when the printer took the entry's label earlier in this process
    // but its row could not go then; tries to delete it again (a failure is
    // rethrown; the entry stays known as taken).
    bool takenEarlier(double idLoteEntrada);
    // A print failed: the reason kept, one more failed print counted.
    void failed(double idLoteEntrada, const QString& motivo);
    // The label is about to go to the printer: until it is taken or failed,
    // the row says its print was interrupted (kImpressaoInterrompida). A row
    // left so (the station died while sending) may have printed: it is never
    // printed again unasked, only listed for the operator.
    void sending(double idLoteEntrada);
    // The row of an entry; nullopt when it is not pending.
    std::optional<PendingLabel> find(double idLoteEntrada);
    // The station's pending labels, oldest first; of one line when `line` is
    // set, registered at `since` or later when `since` is valid, without those
    // whose print was interrupted when `withInterrupted` is false.
    std::vector<PendingLabel> ofStation(const QString& estacao, std::optional<double> line = {},
                                        const QDateTime& since = {}, bool withInterrupted = true);
    // The database's time now (the clock DATA_CRIACAO is written with).
    QDateTime serverTime();

    // The operator cancels the box: its production entry is deleted as a print
    // cancellation with `motivo` (kept in ZENIR_PCP.LOTE_ENTRADA_CANCELADO),
    // its accepted event row no longer names the entry, so the pre-label reads
    // as unused and the box can be read again, and its pending row goes. One
    // transaction. False, with nothing done, while its label is being printed
    // (PendingLabelClaim). Throws std::invalid_argument for an empty motive
    // and db::DatabaseError (nothing is undone then).
    bool cancelBox(const PendingLabel& label, const QString& motivo);

private:
    db::Database& database_;
};

// Which pending labels are being printed in this process right now: a label
// is printed by whoever holds its claim, so the box's own print, the
// station's retries and the operator's button never print one twice at once.
class PendingLabelClaim {
public:
    explicit PendingLabelClaim(double idLoteEntrada);
    ~PendingLabelClaim();
    PendingLabelClaim(const PendingLabelClaim&) = delete;
    PendingLabelClaim& operator=(const PendingLabelClaim&) = delete;
    // False when another holder had it: this one holds nothing.
    bool held() const { return held_; }

private:
    double id_;
    bool held_;
};

}  // namespace capture
