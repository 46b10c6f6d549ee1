// station-host --shift-report: a line's production day as a PDF (the shift
// report), without opening the station window.
#pragma once

#include <QDate>
#include <QString>

#include <memory>

namespace db {
class Session;
}

namespace host {

struct ShiftReportCommand {
    double line = 0;
    QDate day;       // invalid: the production day a box read now is registered in
    QString output;  // the PDF file, overwritten
};

// Reads the line's name, its company's start of the production day and the
// day's figures, and writes the report. Returns the exit status: 0 written,
// 1 with the reason on standard error (an unknown line, a file that cannot
// be written). Throws db::DatabaseError for a database failure.
int runShiftReport(const std::shared_ptr<db::Session>& session, const ShiftReportCommand& command);

}  // namespace host
