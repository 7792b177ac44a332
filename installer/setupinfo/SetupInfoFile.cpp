#include "setupinfo/SetupInfoFile.h"

#include "IniFile.h"
#include "setupinfo/HomeFolder.h"
#include "setupinfo/InstallFolder.h"
#include "setupinfo/SetupDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <stdexcept>

namespace {

QString infoFile(const QString& installerFolder)
{
    return installerFolder + QStringLiteral("Setup.info");
}

} // namespace

QString setupInfoProblem(const QString& installerFolder)
{
    const QString file = infoFile(installerFolder);
    QFile in(file);
    if (!QFileInfo(file).isFile() || !in.open(QIODevice::ReadOnly))
        return QStringLiteral("The setup description file \"%1\" is missing or cannot be read.")
            .arg(QDir::toNativeSeparators(file));
    const QByteArray bytes = in.readAll();
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return QString();
    // A NUL never belongs in the text: UTF-16 without its mark reads as valid UTF-8 otherwise.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError() || bytes.contains('\0'))
        return QStringLiteral("The setup description file \"%1\" is neither UTF-8 nor UTF-16 "
                              "with a byte-order mark.")
            .arg(QDir::toNativeSeparators(file));
    return QString();
}

bool isYes(const QString& value)
{
    const QString v = value.trimmed();
    return v.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 ||
           v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || v == QLatin1String("1");
}

QStringList keepPatterns(const QString& value)
{
    QStringList patterns;
    for (const QString& part : value.split(u';')) {
        if (!part.trimmed().isEmpty())
            patterns << part.trimmed();
    }
    return patterns;
}

SetupInfo readSetupInfo(const QString& installerFolder)
{
    const QString problem = setupInfoProblem(installerFolder);
    if (!problem.isEmpty())
        throw std::runtime_error(problem.toStdString());
    const TIniFile ini(infoFile(installerFolder).toStdString());
    const auto text = [&ini](const char* section, const char* key, const QString& def) {
        return QString::fromStdString(ini.ReadString(section, key, def.toStdString()));
    };
    SetupInfo info;
    info.product.appName = text("General", "AppName", QStringLiteral("No Name"));
    info.product.companyName = text("General", "CompanyName", QStringLiteral("Morvendal"));
    // The folder the wizard would propose, absolute: the record and the shortcut must not
    // depend on where setup was started.
    info.setupPath = installfolder::absolute(
        expandHomeFolder(setupdefaults::setupPathFromInfo(
                             text("General", "SetupPath", setupdefaults::defaultSetupPath())),
                         QDir::homePath()),
        QDir::homePath());
    info.product.linkName = text("Shortcut", "LinkName", setupdefaults::defaultLinkName());
    info.product.version = text("General", "Version", QString());
    info.product.iconName = text("Shortcut", "Icon", QString());
    info.product.siteUrl = text("General", "LinkToSiteURL", QString());
    info.keep = keepPatterns(text("Files", "Keep", QString()));
    info.startAtLogin = isYes(text("Shortcut", "StartAtLogin", QString()));
    return info;
}
