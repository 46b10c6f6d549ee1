// PastaTemporaria: the module's temporary folder (PORT.INI, label files).
// Any thread.
#pragma once

#include <QString>

namespace equipment {

// A folder private to the user (mode 0700, owned by the user, not a link):
// <system temp>/QUORINTA-<uid>/, or /var/tmp/ZENIR-<uid>/ when that is
// unusable, or ~/.cache/QUORINTA/. Created when missing; ends with "/" (empty
// only when none of them can be had).
QString PastaTemporaria();

}  // namespace equipment
