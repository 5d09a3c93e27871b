// options.conf, read and written through QSettings.
#include "ui/OptionsFile.h"

#include <QSettings>
#include <cmath>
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

LetteringChoice ReadLetteringChoice(const std::string& path)
{
    const QSettings file(QString::fromLocal8Bit(path.c_str()), QSettings::IniFormat);
    LetteringChoice choice;
    choice.text = file.value(QStringLiteral("text")).toString().toStdString();
    choice.font = file.value(QStringLiteral("font")).toString().toStdString();
    bool isNumber = false;
    const double height = file.value(QStringLiteral("height_mm")).toString().toDouble(&isNumber);
    if (isNumber && height >= 0.5 && height <= 500)
        choice.heightMm = std::round(height * 10) / 10;
    return choice;
}

bool WriteLetteringChoice(const std::string& path, const LetteringChoice& choice)
{
    QSettings file(QString::fromLocal8Bit(path.c_str()), QSettings::IniFormat);
    file.setValue(QStringLiteral("text"), QString::fromStdString(choice.text));
    file.setValue(QStringLiteral("font"), QString::fromStdString(choice.font));
    file.setValue(QStringLiteral("height_mm"), QString::number(choice.heightMm, 'f', 1));
    file.sync();
    return file.status() == QSettings::NoError;
}

}  // namespace tessoval
