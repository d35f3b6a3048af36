// SPDX-License-Identifier: MIT
// TForm1: the main window with its tool bar, the grid over the log and the progress bar.
#pragma once

#include "DbfPlatform.h"
#include "LogView.h"
#include "TDataSource.h"
#include "RecordWalk.h"
#include "TDbf.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CodePageMenu;
class FileFormatMenu;
class CheckPanel;
class DBGrid;
class EditCommands;
class FindBar;
class QAction;
class IHelpLauncher;
class IUserPrompts;
class QFrame;
class QMenu;
class QLabel;
class QProgressBar;
class QToolButton;
class SpeedButton;
class TAboutBox;

/// The main window.  Two states: no log open (grid and progress bar hidden, Convert and
/// Close disabled) and log open.  Components keep the form's names; the buttons stand on
/// the bar in the order Open (1), Close (5), Convert (2), Help (3), About (4).
class TForm1 : public QWidget {
    Q_OBJECT
public:
    TForm1(IUserPrompts& prompts, IHelpLauncher& help, QWidget* parent = nullptr);
    ~TForm1() override;

    /// The About box the About command shows (created after the window, as at start-up).
    void setAboutBox(TAboutBox* box) { m_aboutBox = box; }
    /// The code-page choice: applied whenever a log opens or closes, offered in the grid's
    /// context menu; a change shows the log again.
    void setCodePageMenu(CodePageMenu* menu);
    /// The file Convert writes and the check follows; without one, the classic file.
    void setFileFormatMenu(FileFormatMenu* menu) { m_fileFormatMenu = menu; }
    /// Opens path as Open does after its dialog (the table named on the command line).
    void openFromCommandLine(const QString& path);
    /// Ends the program on a termination signal: the log is closed as Close does (an error
    /// goes to standard error, where it holds up nothing, and the log is closed all the
    /// same), then programEnding(128 + signal) asks for the event loop to end.  A Convert
    /// under way has been abandoned by the signal and a check is stopped: called during
    /// one (from an event loop it runs), this waits until it returns.  An open dialog is
    /// closed as if cancelled, and the log closed once its command has returned.
    void endBySignal(int signal);
    /// The token a termination signal's handler sets: it stops a Convert or a check under way.
    TCancelToken& endingToken() { return m_ending; }

    // The form's components.  Dbf1 and DataSource1 come first so they outlive the grid.
    TDbf Dbf1{"Dbf1"};
    TDataSource DataSource1;
    QFrame* CoolBar1 = nullptr;
    SpeedButton* SpeedButton1 = nullptr;  ///< &Open
    SpeedButton* SpeedButton5 = nullptr;  ///< &Close
    SpeedButton* SpeedButton2 = nullptr;  ///< &Convert
    SpeedButton* SpeedButton3 = nullptr;  ///< &Help
    SpeedButton* SpeedButton4 = nullptr;  ///< &About
    DBGrid* DBGrid1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    /// "Check log...": in the grid's context menu and on F7 while a log is open.
    QAction* CheckLogAction = nullptr;
    /// The problems of the last check, beside the grid (hidden until a check).
    CheckPanel* CheckPanel1 = nullptr;
    /// Undo, Redo and Replace, and the line on the tool bar that says what they did.
    EditCommands* Edits = nullptr;
    /// Find (Ctrl+F): the bar under the grid; F3 and Shift+F3 find on with its text.
    FindBar* FindBar1 = nullptr;
    QAction* FindAction = nullptr;
    QAction* FindNextAction = nullptr;
    QAction* FindPreviousAction = nullptr;
    /// F1: the help, as the Help button.
    QAction* HelpAction = nullptr;
    /// F5: the view's sort and filter done again (records edited since move to their place).
    QAction* RefreshViewAction = nullptr;
    /// "Show all records": ends a filter (a sort stays); also beside the filter mark.
    QAction* ShowAllAction = nullptr;
    /// The mark that a filter is on, with how many records it shows, and its button.
    QLabel* FilterMark = nullptr;
    QToolButton* ShowAllButton = nullptr;

    /// The order and the filter of the records the grid shows; the dataset keeps its file order.
    LogView& view() { return *m_view; }

signals:
    /// The program should end with exitCode (after endBySignal).
    void programEnding(int exitCode);

public slots:
    void SpeedButton1Click();  ///< Open
    void SpeedButton5Click();  ///< Close
    void SpeedButton2Click();  ///< Convert
    void SpeedButton3Click();  ///< Help
    void SpeedButton4Click();  ///< About
    /// Checks the whole log for what importers reject, with progress and Stop, and lists
    /// the problems beside the grid; the grid stays on its record.
    void checkLog();
    /// Moves the grid to record recNo and the column of tableField, ready to edit.
    void showProblem(int recNo, const QString& tableField);
    /// Shows the find bar with the focus in its text.
    void showFindBar();
    /// Finds the find bar's text after (before, backward) the current record, in the
    /// view's order, and moves the grid there; the bar says "not found" or that it wrapped.
    void findNext(bool backward);
    /// A click on a column's title: ascending, then descending, then the file's order.
    void sortByColumn(int column);
    /// Shows only the records whose column shows value (the current cell's, from the menu).
    void showOnlyValue(int column, const QString& value);
    /// Shows only the records in which the find bar's text is found.
    void filterByFindText();
    /// Shows only the records of the last check's problems.
    void showOnlyProblems();
    /// Ends the filter.
    void showAllRecords();
    /// Sorts and filters again (F5).
    void refreshView();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    /// Shows the table's notices (header repairs) in the plain message box.
    class PlainMessages : public IPlainMessageBox {
    public:
        explicit PlainMessages(TForm1& form) : m_form(form) {}
        void ShowMessage(const std::string& text) override;

    private:
        TForm1& m_form;
    };

    SpeedButton* createButton(const QString& name, const QString& caption, const QString& hint,
                              const QString& icon, int left, void (TForm1::*handler)());
    void runAction(const std::function<void()>& body);
    void openLog(const QString& path);
    void closeLog();
    /// The window without a log: grid and bar hidden, Convert, Close and the check disabled.
    void showNoLog();
    /// The commands on an open log (Convert, Close, the check) follow whether one is open.
    void enableLogActions(bool logOpen);

    /// Ends the program on m_endSignal, from the window's own event loop.
    void endBySignalNow();

    /// A Convert or a check is reading the log: a termination signal waits for it.
    bool m_readingLog = false;
    int m_endSignal = 0;  ///< the termination signal the program ends on, once it came
    TCancelToken m_ending;  ///< set by the termination signal (endingToken)
    void acceleratorPressed(QChar letter);
    void showCheckPanel();
    /// Puts the line that says what Undo, Redo and Replace did beside what the bar shows.
    void placeEditWord();
    void hideCheckPanel();
    void placeCheckPanel();
    /// The window's entries in the grid's context menu, after the grid's own record and
    /// cell entries: commands on the whole open log go here.
    void addLogMenuEntries(QMenu* menu);

    /// Runs a pass over the log (sort, filter, find) with progress shown once it has taken
    /// 0.2 s, where Stop or Esc cancels it; false when cancelled.
    bool runViewPass(const QString& label, const std::function<bool(const ViewProgress&)>& pass);
    /// The find bar's request, in the fields' code page; nullopt when its text has a
    /// character the code page lacks (no record can hold it).
    std::optional<FindRequest> findRequest() const;
    void hideFindBar();
    void placeFindBar();
    /// The grid and the filter mark follow a change of the view.
    void viewChanged();
    /// The find bar's columns: every field but the memos.
    void offerFindColumns();

    IUserPrompts& m_prompts;
    IHelpLauncher& m_help;
    TAboutBox* m_aboutBox = nullptr;
    CodePageMenu* m_codePageMenu = nullptr;
    FileFormatMenu* m_fileFormatMenu = nullptr;
    PlainMessages m_plainMessages{*this};
    int m_widthBeforePanel = 0;  ///< the window's width before the panel widened it
    int m_heightBeforeFindBar = 0;
    /// The folder of the last log opened in this session, where the Open dialog starts.
    QString m_lastFolder;  ///< the window's height before the find bar lengthened it
    /// Letter case of the fields' code page, for the view's matching (follows the code pages).
    CaseFold m_caseFold = CaseFold::cp1252();
    std::unique_ptr<LogView> m_view;
};
