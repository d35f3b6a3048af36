// SPDX-License-Identifier: MIT
// The "Code page" choice: default, from the table, or one of the DOS / Windows pairs.
#include "CodePageMenu.h"

#include "AnsiText.h"
#include "CodePageChoice.h"
#include "FormatSettings.h"
#include "LocaleFormat.h"

#include <QActionGroup>
#include <QLocale>
#include <QMenu>
#include <QSettings>

namespace {

/// The pairs offered by name: each language group's DOS page with its Windows partner.
constexpr TCodePagePair kOffered[] = {{437, 1252}, {850, 1252}, {852, 1250}, {866, 1251},
                                      {737, 1253}, {857, 1254}, {862, 1255}, {775, 1257}};

QString PairCaption(TCodePagePair pair)
{
    // For example, the pair {852, 1250} is shown as "852 / 1250".
    return QStringLiteral("%1 / %2").arg(pair.Oem).arg(pair.Ansi);
}

bool IsValidChoice(const QString& choice)
{
    // Valid means one of the two keywords, or any text ParseCodePagePair accepts as a pair.
    return choice == QLatin1String(CodePageMenu::kDefault) || choice == QLatin1String(CodePageMenu::kFromTable) ||
           ParseCodePagePair(choice.toStdString()).has_value();
}

}  // namespace

CodePageMenu::CodePageMenu(QObject* parent) : QObject(parent)
{
    // Stored settings may be stale or hand-edited, so they are checked before use.
    const QString stored = QSettings().value(QLatin1String(kSettingsKey)).toString();
    m_choice = IsValidChoice(stored) ? stored : QString::fromLatin1(kDefault);
    apply();
}

void CodePageMenu::setChoice(const QString& choice)
{
    // An invalid choice is stored as "default", so the next run reads back a valid value.
    m_choice = IsValidChoice(choice) ? choice : QString::fromLatin1(kDefault);
    QSettings().setValue(QLatin1String(kSettingsKey), m_choice);
    apply();
}

void CodePageMenu::setLanguageDriverSource(std::function<std::optional<std::uint8_t>()> source)
{
    m_languageDriver = std::move(source);
}

TCodePagePair CodePageMenu::chosenPair() const
{
    // Read from the environment on every call; it is the fallback when the table names no driver
    // or the choice is not a pair.
    const TCodePagePair language = CodePagesFromEnvironment();
    if (m_choice == QLatin1String(kFromTable)) {
        // With no source set, or a source that gives no byte, "From the table" falls back to the
        // language's pair.
        const std::optional<std::uint8_t> driver = m_languageDriver ? m_languageDriver() : std::nullopt;
        return driver ? CodePagesOfLanguageDriver(*driver, language) : language;
    }
    if (const std::optional<TCodePagePair> pair = ParseCodePagePair(m_choice.toStdString()))
        return *pair;
    return language;
}

void CodePageMenu::apply()
{
    const TCodePagePair pair = chosenPair();
    // pairChanged is emitted only on a real change. Since m_pair starts as {0, 0}, the first apply
    // sets the page unless the chosen pair is that one.
    if (pair == m_pair)
        return;
    m_pair = pair;
    // The ANSI page is set before the month names and the signal, so both, and every handler, see
    // the new page.
    SetAnsiCodePage(pair.Ansi);
    ApplyLocaleMonthNames(QLocale(), FormatSettings(), pair.Ansi);
    emit pairChanged();
}

void CodePageMenu::fill(QMenu* menu)
{
    // The group is owned by the menu and, being exclusive by default, keeps a single choice
    // checked.
    auto* group = new QActionGroup(menu);
    const auto add = [&](const QString& caption, const QString& choice) {
        QAction* action = menu->addAction(caption);
        action->setCheckable(true);
        action->setChecked(choice == m_choice);
        action->setData(choice);
        group->addAction(action);
        // The choice is captured by value, because the lambda outlives this call.
        connect(action, &QAction::triggered, this, [this, choice] { setChoice(choice); });
    };
    add(QStringLiteral("Default for your language (%1)").arg(PairCaption(CodePagesFromEnvironment())),
        QString::fromLatin1(kDefault));
    const std::optional<std::uint8_t> driver = m_languageDriver ? m_languageDriver() : std::nullopt;
    // 0 means the driver byte names no page; then the caption shows no pair.
    const int named = driver ? CodePageOfLanguageDriver(*driver) : 0;
    add(named != 0 ? QStringLiteral("From the table (%1)").arg(PairCaption(CodePagesOfLanguageDriver(*driver, {})))
                   : QStringLiteral("From the table"),
        QString::fromLatin1(kFromTable));
    menu->addSeparator();
    for (const TCodePagePair pair : kOffered)
        add(QStringLiteral("%1 (%2)").arg(PairCaption(pair), QString::fromUtf8(CodePageScript(pair.Oem))),
            QString::fromStdString(std::to_string(pair.Oem) + ":" + std::to_string(pair.Ansi)));
}

QMenu* CodePageMenu::createMenu(QWidget* parent)
{
    // The parent owns the menu and deletes it.
    auto* menu = new QMenu(QStringLiteral("Code page"), parent);
    fill(menu);
    return menu;
}
