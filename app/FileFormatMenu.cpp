// SPDX-License-Identifier: MIT
// The "File format" choice and the station call sign.
#include "FileFormatMenu.h"

#include "UserPrompts.h"

#include <QActionGroup>
#include <QMenu>
#include <QSettings>

// A missing or unknown stored name falls back to Classic through value_or. A missing call sign
// reads as an empty string.
FileFormatMenu::FileFormatMenu(QObject* parent) : QObject(parent)
{
    QSettings settings;
    const std::string stored = settings.value(QLatin1String(kFormatKey)).toString().toStdString();
    m_format = adif::formatNamed(stored).value_or(adif::FileFormat::Classic);
    m_station = settings.value(QLatin1String(kStationKey)).toString();
}

void FileFormatMenu::setFormat(adif::FileFormat format)
{
    m_format = format;
    // Each setter writes through to QSettings at once, so the choice survives a restart without
    // any separate save.
    QSettings().setValue(QLatin1String(kFormatKey), QString::fromLatin1(adif::formatName(format)));
}

void FileFormatMenu::setStationCallsign(const QString& call)
{
    // For example, " dl1abc " is stored as "DL1ABC"; an empty entry stays empty, meaning no call
    // sign.
    m_station = call.trimmed().toUpper();
    QSettings().setValue(QLatin1String(kStationKey), m_station);
}

QMenu* FileFormatMenu::createMenu(QWidget* parent, IUserPrompts& prompts)
{
    auto* menu = new QMenu(QStringLiteral("File format"), parent);
    // A QActionGroup is exclusive by default, so checking one format unchecks the others.
    auto* group = new QActionGroup(menu);
    const auto add = [&](const QString& caption, adif::FileFormat format) {
        QAction* action = menu->addAction(caption);
        action->setCheckable(true);
        // The check mark is taken from m_format when the menu is built.
        action->setChecked(format == m_format);
        action->setData(QString::fromLatin1(adif::formatName(format)));
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, format] { setFormat(format); });
    };
    add(QStringLiteral("Classic ADIF (.adi)"), adif::FileFormat::Classic);
    add(QStringLiteral("ADIF 3 (.adi)"), adif::FileFormat::Adif3);
    add(QStringLiteral("ADX, ADIF in XML (.adx)"), adif::FileFormat::Adx);
    menu->addSeparator();
    QAction* station = menu->addAction(QStringLiteral("Station call sign..."));
    station->setObjectName(QStringLiteral("stationCallsignAction"));
    // prompts is captured by reference, so it must outlive this menu's action.
    connect(station, &QAction::triggered, this, [this, parent, &prompts] {
        QString call = m_station;
        // askText edits call in place, and only an accepted answer is stored.
        if (prompts.askText(parent ? parent->window() : nullptr,
                            QStringLiteral("The call sign you operated under, written as STATION_CALLSIGN in the "
                                           "ADIF 3 and ADX files (empty: none):"),
                            call))
            setStationCallsign(call);
    });
    return menu;
}
