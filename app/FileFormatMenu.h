// SPDX-License-Identifier: MIT
// FileFormatMenu: the file Convert writes (classic, ADIF 3 or ADX) and the station call sign
// the ADIF 3 files carry, offered as a "File format" menu and remembered across runs.
#pragma once

#include "FileFormat.h"

#include <QObject>
#include <QString>

class IUserPrompts;
class QMenu;
class QWidget;

/// The format is kept under kFormatKey in QSettings as its converter name ("classic",
/// "adif3", "adx"; anything else counts as "classic"), the station call sign under
/// kStationKey.
class FileFormatMenu : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kFormatKey = "fileFormat";
    static constexpr const char* kStationKey = "stationCallsign";

    /// Reads the remembered choices.
    explicit FileFormatMenu(QObject* parent = nullptr);

    adif::FileFormat format() const { return m_format; }
    /// Remembers format.
    void setFormat(adif::FileFormat format);
    QString stationCallsign() const { return m_station; }
    /// Remembers the call sign, blanks around it removed, in upper case.
    void setStationCallsign(const QString& call);

    /// A "File format" menu owned by parent: the three formats as checkable actions, the
    /// current one checked, then "Station call sign...", which asks through prompts.
    QMenu* createMenu(QWidget* parent, IUserPrompts& prompts);

private:
    adif::FileFormat m_format = adif::FileFormat::Classic;
    QString m_station;
};
