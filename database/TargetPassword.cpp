#include "database/TargetPassword.h"

#include <QFile>

#include <sys/stat.h>

namespace db {

ConnectionParams connectionForTarget(const QString& target, const QString& passwordFile,
                                     const QByteArray& environmentPassword) {
    ConnectionParams p = ConnectionParams::fromTarget(target);
    if (!p.isPostgres()) {
        if (!p.contains(QStringLiteral("USER NAME")))
            p.set(QStringLiteral("USER NAME"), QStringLiteral("STATION"));
        return p;
    }
    if (!p.value(QStringLiteral("PASSWORD")).isEmpty()) return p;
    if (!passwordFile.isEmpty()) {
        QFile file(passwordFile);
        if (!file.open(QIODevice::ReadOnly))
            throw PasswordFileError(
                QStringLiteral("Não foi possível ler o arquivo de senha \"%1\" (%2).")
                    .arg(passwordFile, file.errorString())
                    .toStdString());
        // The file as opened, not its name again: it cannot change in between.
        struct stat status {};
        if (fstat(file.handle(), &status) != 0)
            throw PasswordFileError(
                QStringLiteral("Não foi possível ler as permissões do arquivo de senha \"%1\".")
                    .arg(passwordFile)
                    .toStdString());
        if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
            throw PasswordFileError(
                QStringLiteral("O arquivo de senha \"%1\" pode ser lido por outros usuários do "
                               "computador (permissões %2); a senha não foi usada. Deixe-o só "
                               "para o dono com: chmod 600 %1")
                    .arg(passwordFile)
                    .arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'))
                    .toStdString());
        QByteArray line = file.readLine();
        while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
        p.set(QStringLiteral("PASSWORD"), QString::fromUtf8(line));
    } else if (!environmentPassword.isEmpty()) {
        p.set(QStringLiteral("PASSWORD"), QString::fromUtf8(environmentPassword));
    }
    return p;
}

}  // namespace db
