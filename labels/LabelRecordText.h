// The label record (TEtiqueta) as a text to keep with its box and read back
// later, so that a label printed after a failure or a restart is made from the
// very record its first print was handed. JSON; every value field of the
// record is kept (dates to the millisecond, null values with their kind).
//
// A record holding what a text cannot carry (the caller's views, slaughter
// lots, internal labels, extra layout parameters) is refused: such labels are
// never kept for later. Any thread.
#pragma once

#include "labels/TEtiqueta.h"

#include <QByteArray>

#include <stdexcept>

namespace labels {

// A record that cannot be kept, or a text that is not one.
class LabelRecordTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QByteArray labelRecordText(const TEtiqueta& record);
TEtiqueta labelRecordFromText(const QByteArray& text);

}  // namespace labels
