#include "dialogs/ReportFileName.h"

#include <QDir>
#include <QRegularExpression>

QString reportFileName(const QString& title) {
    QString name;
    name.reserve(title.size());
    for (const QChar c : title) {
        if (c == u'/' || c == u'\\' || c == u'|' || c == u':')
            name += QStringLiteral(" - ");
        else if (c == u'<' || c == u'>' || c == u'"' || c == u'?' || c == u'*' ||
                 c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            name += u' ';
        else
            name += c;
    }
    static const QRegularExpression dashes(QStringLiteral("\\s*-[\\s-]*-\\s*|\\s+-\\s+"));
    name = name.simplified();
    name.replace(dashes, QStringLiteral(" - "));
    static const QRegularExpression ends(QStringLiteral("^[\\s.-]+|[\\s.-]+$"));
    name.remove(ends);
    return name.isEmpty() ? QStringLiteral("relatorio") : name;
}

QString reportPdfPath(const QString& folder, const QString& title) {
    return QDir(folder).filePath(reportFileName(title) + QStringLiteral(".pdf"));
}
