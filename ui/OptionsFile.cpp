// options.conf, read and written through QSettings.
#include "ui/OptionsFile.h"

#include <QSettings>
#include <filesystem>

namespace tessoval {
namespace {

bool ReadFlag(const QSettings& file, const char* key)
{
    return file.value(QLatin1String(key)).toString() == QLatin1String("true");
}

}  // namespace

std::string OptionsFilePath(const std::string& settingsPath)
{
    return (std::filesystem::path(settingsPath).parent_path() / "options.conf").string();
}

ArtworkOptions ReadArtworkOptions(const std::string& path)
{
    const QSettings file(QString::fromLocal8Bit(path.c_str()), QSettings::IniFormat);
    ArtworkOptions options;
    options.mirror = ReadFlag(file, "mirror");
    options.negative = ReadFlag(file, "negative");
    const QString threshold = file.value(QStringLiteral("threshold")).toString();
    bool isNumber = false;
    const int value = threshold.toInt(&isNumber);
    // Digits only: no sign, no blanks.
    if (isNumber && value >= 0 && value <= 255 && !threshold.isEmpty() && threshold.front().isDigit())
        options.threshold = static_cast<std::uint8_t>(value);
    return options;
}

bool WriteArtworkOptions(const std::string& path, const ArtworkOptions& options)
{
    QSettings file(QString::fromLocal8Bit(path.c_str()), QSettings::IniFormat);
    file.setValue(QStringLiteral("mirror"), options.mirror ? QStringLiteral("true") : QStringLiteral("false"));
    file.setValue(QStringLiteral("negative"), options.negative ? QStringLiteral("true") : QStringLiteral("false"));
    file.setValue(QStringLiteral("threshold"), QString::number(options.threshold));
    file.sync();
    return file.status() == QSettings::NoError;
}

}  // namespace tessoval
