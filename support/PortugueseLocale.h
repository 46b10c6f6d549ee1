// The station speaks Brazilian Portuguese whatever the machine's locale:
// numbers and dates through the default QLocale, and Qt's own dialogs (file,
// print, calendar, their messages) through Qt's translations, read from Qt's
// translations folder (Debian qt6-translations-l10n).
//
// Call on the user-interface thread once the Qt application object exists;
// later calls do nothing. The translators belong to the application object.
#pragma once

#include <QString>

namespace module {

// Makes pt_BR the default locale and installs Qt's pt_BR translations.
// Returns false (and changes nothing else) when there is no application
// object; the locale is set even when the translation files are missing, in
// which case Qt's texts stay English and the result is still true.
bool usePortuguese();

// The file Qt's pt_BR translations are read from, empty when not found.
QString portugueseQtTranslation();

}  // namespace module
