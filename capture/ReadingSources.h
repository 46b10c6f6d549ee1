// ReadingSource: waits for the next box's reading in the way the line's
// conveyor supplier delivers it and normalises it into the reading string
// (CapturarLeitura). One class per supplier: the barcode reader and scale,
// Torfresma, Aplipack, and Asuan (AsuanSource.h, the PLC's tags).
//
// A source returns a fresh BoxState for each box: FRetorno is the reading
// string (empty when nothing was taken: a stop, or a repeated message), vERRO
// is set when the capture itself failed (ERROR_0019, 0023, 0024-0027, ...),
// and the reader-and-scale and Aplipack sources fill the pre-label and line
// they looked up. Waits wake on a write of the receive buffers or a stop.
//
// Threads: CapturarLeitura runs on the reading thread only; the receive
// buffers, the monitoring log and the queued Sincronizar are safe from it.
#pragma once

#include "capture/BoxState.h"
#include "capture/LineContext.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace db {
class Database;
}
namespace equipment {
class MonitoringLog;
class PeripheralSetup;
class ReceiveBuffers;
}  // namespace equipment

namespace capture {

class PlcLink;

// What a source reaches; borrowed, all outliving the source.
struct ReadingSourceContext {
    db::Database& database;
    equipment::ReceiveBuffers& buffers;
    equipment::MonitoringLog& log;
    equipment::PeripheralSetup* devices = nullptr;  // reader and scale lines only
    std::function<void()> sincronizar;              // queues Sincronizar
    PlcLink* plc = nullptr;                         // "Asuan" lines only
};

class ReadingSource {
public:
    virtual ~ReadingSource() = default;
    // Waits for the next reading; returns at once (FRetorno empty) once
    // `stop` is true.
    virtual BoxState CapturarLeitura(const std::atomic<bool>& stop) = 0;
    // The reading string last consumed (FStringAnterior), for the suppliers
    // that must not take the same string twice (Torfresma: twice on the same
    // connection; the string of the last message taken).
    virtual void consumed(const QString&) {}
    // The line's side of the thread's Aguardando and Sincronizar (the PLC
    // handshake writes of "Asuan" lines), made on the reading thread before
    // the status text is queued to the window.
    virtual void Aguardando() {}
    virtual void Sincronizar() {}
};

// The source for the line's supplier. Throws nothing.
std::unique_ptr<ReadingSource> makeReadingSource(const LineContext& line,
                                                 const ReadingSourceContext& context);

// Left-pads with "0" up to the width (a longer text is kept).
QString CompletarZeros(const QString& text, int width);

}  // namespace capture
