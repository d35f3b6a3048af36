// SPDX-License-Identifier: MIT
// CodePageMenu: the user's choice of the code pages a log's text is read in, offered as a
// "Code page" menu and remembered across runs.
#pragma once

#include "CodePages.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QMenu;
class QWidget;

/// The choice is one of: "default" (the pair of the user's language, from LC_ALL, LC_CTYPE
/// or LANG), "table" (the pair the open table's language-driver byte names, else the
/// default), or a pair "866:1251".  It is kept under kSettingsKey in QSettings.
class CodePageMenu : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kSettingsKey = "codePages";
    static constexpr const char* kDefault = "default";
    static constexpr const char* kFromTable = "table";

    /// Reads the remembered choice (an unknown value counts as "default") and applies it.
    explicit CodePageMenu(QObject* parent = nullptr);

    QString choice() const { return m_choice; }
    /// Remembers choice and applies it.  An unknown choice counts as "default".
    void setChoice(const QString& choice);

    /// Where "From the table" reads the language-driver byte: empty while no table is open.
    void setLanguageDriverSource(std::function<std::optional<std::uint8_t>()> source);
    /// Makes the pair of the choice the one in use (the window's ANSI page and month names
    /// follow it); emits pairChanged() when it changed, for the window to give its table.
    /// Call it after a table opens.
    void apply();
    /// The pair in use: the last one applied.
    TCodePagePair pair() const { return m_pair; }
    /// The pair the choice stands for now.
    TCodePagePair chosenPair() const;

    /// Adds the choices to menu as checkable actions (the default, "From the table", then
    /// the pairs), the current choice checked; triggering one chooses it.
    void fill(QMenu* menu);
    /// A "Code page" menu filled as above, owned by parent.
    QMenu* createMenu(QWidget* parent);

signals:
    /// The pair in use changed: the log's text is to be shown again.
    void pairChanged();

private:
    QString m_choice;
    TCodePagePair m_pair{0, 0};  ///< none yet: the first apply sets one
    std::function<std::optional<std::uint8_t>()> m_languageDriver;
};
