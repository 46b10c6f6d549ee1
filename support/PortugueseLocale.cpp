#include "support/PortugueseLocale.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace module {
namespace {

// Made when asked: this runs from the library's load step, possibly before
// the library's own static objects exist.
QLocale brazil() {
    return QLocale(QLocale::Portuguese, QLocale::Brazil);
}

}  // namespace

QString portugueseQtTranslation() {
    // "qt_pt_BR.qm" is the catalogue that names the module files (qtbase_pt_BR.qm, ...).
    const QString file = QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath))
                             .filePath(QStringLiteral("qt_pt_BR.qm"));
    return QFile::exists(file) ? file : QString();
}

bool usePortuguese() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    QLocale::setDefault(brazil());
    // One translator per application object, found again by its name.
    const QString name = QStringLiteral("station-pt_BR");
    if (app->findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly)) return true;
    auto* translator = new QTranslator(app);
    translator->setObjectName(name);
    if (translator->load(brazil(), QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    return true;
}

}  // namespace module
