// SPDX-License-Identifier: MIT
// The main window: start-up layout, the two states, Open, Close, Convert, Help and About.
#include "Unit1.h"

#include "Adif3Record.h"
#include "AdifCheck.h"
#include "AdifExport.h"
#include "AppTexts.h"
#include "CheckPanel.h"
#include "CodePageMenu.h"
#include "DBGrid.h"
#include "EditCommands.h"
#include "ErrorDisplay.h"
#include "FileFormatMenu.h"
#include "FindBar.h"
#include "AnsiText.h"
#include "FormatSettings.h"
#include "ProgressBarSink.h"
#include "SpeedButton.h"
#include "SysUtils.h"
#include "Unit4.h"
#include "UserPrompts.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QProgressDialog>
#include <QLabel>
#include <QToolButton>
#include <QLocale>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Client-area bounds of the form; the outer size 544 x 288 is these plus the frame.
constexpr int kClientWidth = 536;
constexpr int kClientHeight = 261;
constexpr int kCoolBarHeight = 61;
constexpr int kButtonSize = 57;
// The line that says what Undo, Redo and Replace did stands on the bar after the buttons.
constexpr int kWordLeft = 290;
// The problem list stands right of the grid, from the grid's top to the window's bottom.
constexpr int kPanelLeft = 540;
constexpr int kPanelTop = 64;
constexpr int kPanelWidth = 420;

/// Keeps the grid from repainting for every record the export walks over.
class ControlsDisabled {
public:
    explicit ControlsDisabled(TDataSet& dataSet) : m_dataSet(dataSet) { m_dataSet.DisableControls(); }
    ~ControlsDisabled() { m_dataSet.EnableControls(); }
    ControlsDisabled(const ControlsDisabled&) = delete;
    ControlsDisabled& operator=(const ControlsDisabled&) = delete;

private:
    TDataSet& m_dataSet;
};

/// An error while the program ends on a signal: nobody may be there to answer an error
/// box, so it goes to standard error.
void ReportWhileEnding(const std::exception& error)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                 EngineText(error.what()).toLocal8Bit().constData());
}

/// The check's progress in a window-modal dialog whose Stop button ends the check.  The
/// dialog takes its events as its value moves, so the value moves by whole percents; every
/// few thousand records it is given its events too, so that a press on Stop gets in at
/// once, and a press cancels the check's token.
class CheckProgress : public IProgressSink {
public:
    CheckProgress(QProgressDialog& dialog, TCancelToken& stop) : m_dialog(dialog), m_stop(stop) {}
    void SetMin(int value) override { m_min = value; }
    void SetMax(int value) override
    {
        m_max = value;
        m_dialog.setRange(0, 100);
    }
    void SetPosition(int value) override
    {
        m_position = value;
        const int span = m_max - m_min;
        const int percent = span > 0 ? static_cast<int>(std::int64_t{value - m_min} * 100 / span) : 100;
        if (percent != m_dialog.value())
            m_dialog.setValue(std::clamp(percent, 0, 100));
        if (value % kEventRecords == 0 && value > 0) {
            // The dialog is window-modal, so nothing but Stop gets through.
            QCoreApplication::processEvents();
            if (m_dialog.wasCanceled())
                m_stop.Cancel();
        }
    }
    int Max() const override { return m_max; }

private:
    static constexpr int kEventRecords = 4096;
    QProgressDialog& m_dialog;
    TCancelToken& m_stop;
    int m_min = 0, m_max = 0, m_position = 0;
};

/// Fills the panel's store.
class CheckCollector : public adif::ICheckSink {
public:
    explicit CheckCollector(CheckProblemStore& store) : m_store(store) {}
    void Problem(const adif::CheckProblem& problem, std::string_view value) override { m_store.Problem(problem, value); }

private:
    CheckProblemStore& m_store;
};

/// What the export needs to know of the log's table: where its ADIF file goes (output, or
/// beside the table when output is empty), the files it must not write over, the code
/// page of its text.
TAdifExportOptions ExportOptionsOf(const TDbf& dbf, const std::string& output)
{
    TAdifExportOptions options;
    options.OutputPath = output.empty() ? AdifFileNameFor(dbf.FileName()) : output;
    options.TableFiles = dbf.TableFileNames();
    options.MemoFiles = dbf.MemoFileNames();
    options.CodePage = dbf.CodePages().Ansi;
    return options;
}

/// Whether this process may not write path, which exists: no permission, a read-only file
/// system, an immutable file.  Any other answer (a missing file among them) is left to the
/// open or the write, which report it in their own words.
bool CannotWrite(const std::string& path, int access = W_OK)
{
    if (::faccessat(AT_FDCWD, path.c_str(), access, AT_EACCESS) == 0)
        return false;
    return errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY;
}

/// Whether an open for writing failed because writing is not allowed (rather than the
/// file being missing, locked or unreadable).
bool RefusesWriting(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

/// The table a drag carries: one local file whose name ends in ".dbf" in any letter case;
/// empty for anything else (other files, several files, text).
QString DraggedTable(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().constFirst().isLocalFile())
        return {};
    const QString path = data->urls().constFirst().toLocalFile();
    return path.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive) ? path : QString();
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, std::max<std::size_t>(slash, 1));
}

}  // namespace

TForm1::TForm1(IUserPrompts& prompts, IHelpLauncher& help, QWidget* parent)
    : QWidget(parent, Qt::Window), m_prompts(prompts), m_help(help)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(apptexts::kApplicationTitle);
    setWindowIcon(ProgramIcon());
    // The system menu and the minimise button, no maximise button; the border still resizes.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    move(196, 107);
    resize(kClientWidth, kClientHeight);

    DataSource1.SetDataSet(&Dbf1);
    Dbf1.SetNoticeSink(&m_plainMessages);

    CoolBar1 = new QFrame(this);
    CoolBar1->setObjectName(QStringLiteral("CoolBar1"));
    CoolBar1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    CoolBar1->setGeometry(0, 0, kClientWidth, kCoolBarHeight);

    // Along the bar: Open, Close, Convert, Help, About, each overlapping its neighbour by a pixel.
    SpeedButton1 = createButton(QStringLiteral("SpeedButton1"), QStringLiteral("&Open"), QStringLiteral("Open"),
                                QStringLiteral("open"), 0, &TForm1::SpeedButton1Click);
    SpeedButton5 = createButton(QStringLiteral("SpeedButton5"), QStringLiteral("&Close"), QStringLiteral("Close"),
                                QStringLiteral("close"), 56, &TForm1::SpeedButton5Click);
    SpeedButton2 = createButton(QStringLiteral("SpeedButton2"), QStringLiteral("&Convert"), QStringLiteral("Convert"),
                                QStringLiteral("convert"), 112, &TForm1::SpeedButton2Click);
    SpeedButton3 = createButton(QStringLiteral("SpeedButton3"), QStringLiteral("&Help"), QStringLiteral("Help"),
                                QStringLiteral("help"), 168, &TForm1::SpeedButton3Click);
    SpeedButton4 = createButton(QStringLiteral("SpeedButton4"), QStringLiteral("&About"), QStringLiteral("About"),
                                QStringLiteral("about"), 224, &TForm1::SpeedButton4Click);

    DBGrid1 = new DBGrid(m_prompts, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setGeometry(0, 64, 536, 182);
    DBGrid1->SetDataSource(&DataSource1);
    DBGrid1->hide();
    connect(DBGrid1, &DBGrid::contextMenuAboutToShow, this, &TForm1::addLogMenuEntries);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(0, 248, 536, 13);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();

    CheckPanel1 = new CheckPanel(this);
    CheckPanel1->hide();
    connect(CheckPanel1, &CheckPanel::problemActivated, this, &TForm1::showProblem);
    connect(CheckPanel1, &CheckPanel::checkAgainRequested, this, &TForm1::checkLog);
    connect(CheckPanel1, &CheckPanel::closeRequested, this, &TForm1::hideCheckPanel);
    connect(CheckPanel1, &CheckPanel::showOnlyProblemsRequested, this, &TForm1::showOnlyProblems);

    CheckLogAction = new QAction(tr("Check &log..."), this);
    CheckLogAction->setObjectName(QStringLiteral("CheckLogAction"));
    CheckLogAction->setShortcut(QKeySequence(Qt::Key_F7));
    CheckLogAction->setShortcutContext(Qt::WindowShortcut);
    CheckLogAction->setStatusTip(tr("List the records that loggers and QSL services would reject"));
    connect(CheckLogAction, &QAction::triggered, this, &TForm1::checkLog);
    addAction(CheckLogAction);  // F7 anywhere in the window; the grid's menu adds it too

    m_view = std::make_unique<LogView>(Dbf1, m_caseFold);
    FindBar1 = new FindBar(this);
    FindBar1->hide();
    connect(FindBar1, &FindBar::findRequested, this, &TForm1::findNext);
    connect(FindBar1, &FindBar::closed, this, &TForm1::hideFindBar);
    auto windowAction = [this](const char* name, const QString& text, const QKeySequence& keys) {
        auto* action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        return action;
    };
    FindAction = windowAction("FindAction", tr("&Find..."), QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(FindAction, &QAction::triggered, this, &TForm1::showFindBar);
    FindNextAction = windowAction("FindNextAction", tr("Find &next"), QKeySequence(Qt::Key_F3));
    connect(FindNextAction, &QAction::triggered, this, [this] { findNext(false); });
    FindPreviousAction = windowAction("FindPreviousAction", tr("Find &previous"), QKeySequence(Qt::SHIFT | Qt::Key_F3));
    connect(FindPreviousAction, &QAction::triggered, this, [this] { findNext(true); });
    HelpAction = windowAction("HelpAction", tr("&Help"), QKeySequence(Qt::Key_F1));
    connect(HelpAction, &QAction::triggered, this, &TForm1::SpeedButton3Click);
    RefreshViewAction = windowAction("RefreshViewAction", tr("&Refresh the order"), QKeySequence(Qt::Key_F5));
    connect(RefreshViewAction, &QAction::triggered, this, &TForm1::refreshView);
    ShowAllAction = windowAction("ShowAllAction", apptexts::kShowAllRecords, QKeySequence());
    connect(ShowAllAction, &QAction::triggered, this, &TForm1::showAllRecords);
    connect(FindBar1, &FindBar::filterRequested, this, &TForm1::filterByFindText);
    connect(DBGrid1, &DBGrid::titleClicked, this, &TForm1::sortByColumn);
    DBGrid1->setView(m_view.get());

    // The filter mark stands on the tool bar, right of the buttons, while a filter is on.
    FilterMark = new QLabel(CoolBar1);
    FilterMark->setObjectName(QStringLiteral("FilterMark"));
    FilterMark->setGeometry(290, 6, 240, 20);
    FilterMark->setStyleSheet(QStringLiteral("QLabel { background: #fff3b0; color: black; padding: 0 4px; }"));
    FilterMark->hide();
    ShowAllButton = new QToolButton(CoolBar1);
    ShowAllButton->setObjectName(QStringLiteral("ShowAllButton"));
    ShowAllButton->setDefaultAction(ShowAllAction);
    ShowAllButton->setGeometry(290, 30, 130, 24);
    ShowAllButton->hide();
    enableLogActions(false);

    // The first change of a session keeps a backup of the log beside it (LOG.BAK, LOG.TBK).
    Dbf1.SetKeepBackup(true);
    EditCommands::FindHooks hooks;
    hooks.showFindBar = [this] { showFindBar(); };
    hooks.findNext = [this] { findNext(false); };
    hooks.viewRecords = [this]() -> std::optional<std::vector<std::int32_t>> {
        if (!m_view->isOn())
            return std::nullopt;
        std::vector<std::int32_t> records;
        records.reserve(static_cast<std::size_t>(m_view->rowCount()));
        for (int row = 0; row < m_view->rowCount(); ++row)
            records.push_back(m_view->recordAt(row));
        return records;
    };
    Edits = new EditCommands(Dbf1, *DBGrid1, m_prompts, *this, *CoolBar1, *FindBar1, std::move(hooks));
    placeEditWord();

    setAcceptDrops(true);  // a table dropped anywhere on the window opens as Open does
}

TForm1::~TForm1()
{
    // The grid's link must leave the data source before the dataset goes; then the open
    // log is closed, which rewrites a writable table's header.
    delete DBGrid1;
    DBGrid1 = nullptr;
    runAction([this] { Dbf1.Close(); });
}

SpeedButton* TForm1::createButton(const QString& name, const QString& caption, const QString& hint,
                                  const QString& icon, int left, void (TForm1::*handler)())
{
    auto* button = new SpeedButton(CoolBar1);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(hint);
    button->setIcon(ButtonPicture(icon));
    button->setGeometry(left, 0, kButtonSize, kButtonSize);
    button->setMnemonicHandler([this](QChar letter) { acceleratorPressed(letter); });
    connect(button, &QToolButton::clicked, this, handler);
    return button;
}

void TForm1::enableLogActions(bool logOpen)
{
    // Open, Help and About act without a log.
    for (SpeedButton* button : {SpeedButton2, SpeedButton5})
        button->setEnabled(logOpen);
    CheckLogAction->setEnabled(logOpen);
    for (QAction* action : {FindAction, FindNextAction, FindPreviousAction})
        action->setEnabled(logOpen);
    // F5 while a view is on; Show all records while a filter is.
    RefreshViewAction->setEnabled(logOpen && m_view->isOn());
    ShowAllAction->setEnabled(logOpen && m_view->isFiltered());
}

void TForm1::acceleratorPressed(QChar letter)
{
    // Alt+letter clicks the first enabled button, by number, whose caption has the letter:
    // Close and Convert share C and are enabled together, so Alt+C is Convert.
    for (SpeedButton* button : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5}) {
        if (button->isEnabled() && button->mnemonicLetter() == letter) {
            button->animateClick();
            return;
        }
    }
}

void TForm1::addLogMenuEntries(QMenu* menu)
{
    // Commands on the whole log, after the grid's record and cell entries.  The check only
    // reads, and the code page changes only how the log is read, so both are offered in
    // read-only logs too.
    menu->addSeparator();
    Edits->addMenuEntries(menu);
    // Narrowing the grid: the current cell's value, and the action that ends any filter.
    const int column = DBGrid1->currentColumn();
    const bool onRecord = Dbf1.Active() && DBGrid1->currentRow() >= 0 && column < Dbf1.FieldCount() &&
                          Dbf1.State() == TDataSetState::dsBrowse;
    QAction* onlyValue = menu->addAction(apptexts::kShowOnlyThisValue);
    onlyValue->setObjectName(QStringLiteral("showOnlyThisValueAction"));
    onlyValue->setEnabled(onRecord && !Dbf1.Fields(column).IsBlob());
    if (onlyValue->isEnabled()) {
        const QString value = FromAnsi(Dbf1.Fields(column).DisplayText());
        connect(onlyValue, &QAction::triggered, this, [this, column, value] { showOnlyValue(column, value); });
    }
    menu->addAction(ShowAllAction);
    menu->addSeparator();
    menu->addAction(CheckLogAction);
    if (m_codePageMenu)
        menu->addMenu(m_codePageMenu->createMenu(menu))->setObjectName(QStringLiteral("codePageMenu"));
    if (m_fileFormatMenu)
        menu->addMenu(m_fileFormatMenu->createMenu(menu, m_prompts))->setObjectName(QStringLiteral("fileFormatMenu"));
}

void TForm1::runAction(const std::function<void()>& body) { RunGuarded(m_prompts, this, body); }

void TForm1::resizeEvent(QResizeEvent* event)
{
    // The tool bar follows the width; the grid and the progress bar keep their bounds.
    QWidget::resizeEvent(event);
    if (CoolBar1)
        CoolBar1->resize(width(), kCoolBarHeight);
    placeEditWord();
    placeCheckPanel();
    placeFindBar();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // A pending edit is posted before the program ends; if it cannot be (the error box says
    // why), the window stays so that nothing typed is lost.
    if (Dbf1.Active() && !RunGuarded(m_prompts, this, [this] { Dbf1.CheckBrowseMode(); })) {
        event->ignore();
        return;
    }
    // The log is closed here rather than when the window is destroyed, where a failure to
    // rewrite the table's header could not be shown.  The program ends either way.
    if (Dbf1.Active())
        RunGuarded(m_prompts, this, [this] { Dbf1.Close(); });
    event->accept();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    if (!DraggedTable(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event)
{
    if (!DraggedTable(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QString table = DraggedTable(event->mimeData());
    if (table.isEmpty())
        return;
    event->acceptProposedAction();
    // As Open after its dialog: the open log is closed first (a pending edit posted).
    runAction([&] { openLog(QFileInfo(table).absoluteFilePath()); });
}

void TForm1::PlainMessages::ShowMessage(const std::string& text)
{
    // The engine separates lines with a carriage return alone.
    QString shown = EngineText(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    m_form.m_prompts.showPlainMessage(&m_form, shown);
}

// --- commands -------------------------------------------------------------

void TForm1::SpeedButton1Click()
{
    runAction([this] {
        const QString path = m_prompts.openFileName(this, m_lastFolder);
        if (path.isEmpty())
            return;  // cancelled: nothing changes
        openLog(QFileInfo(path).absoluteFilePath());
    });
}

void TForm1::openFromCommandLine(const QString& path)
{
    runAction([&] { openLog(QFileInfo(path).absoluteFilePath()); });
}

void TForm1::openLog(const QString& path)
{
    // An open log is closed first (its header rewritten, as Close does), so the name, the
    // grid and Convert always belong to the same table.
    if (Dbf1.Active())
        closeLog();
    // A log that cannot be opened for writing (a CD, a read-only share, a file without write
    // permission) is opened for reading only: it can still be looked through and converted.
    const std::string table = EnginePath(path);
    bool readOnly = CannotWrite(table) || CannotWrite(TDbf::MemoFileNameFor(table));
    Dbf1.SetReadOnly(readOnly);
    Dbf1.SetFileName(table);
    try {
        Dbf1.SetActive(true);  // raises when the table cannot be opened; the state stays "no log open"
    } catch (const EFOpenError& error) {
        // The access check can pass where the open for writing is refused all the same: a
        // network share whose server decides, an append-only file.  Read-only then, as above;
        // any other failure, and a failure of the read-only open, is reported as it is.
        if (readOnly || !RefusesWriting(error.ErrorCode))
            throw;
        readOnly = true;
        Dbf1.SetReadOnly(true);
        Dbf1.SetActive(true);
    }
    m_lastFolder = QFileInfo(path).absolutePath();  // the next Open dialog starts there
    if (m_codePageMenu)
        m_codePageMenu->apply();  // "From the table" reads this table's header
    DBGrid1->show();
    ProgressBar1->show();
    enableLogActions(true);
    Edits->logOpened();
    offerFindColumns();
    m_view->clear();
    viewChanged();
    DBGrid1->setFocus(Qt::OtherFocusReason);
    if (readOnly)
        m_prompts.showPlainMessage(this, apptexts::kReadOnlyNotice.arg(QDir::toNativeSeparators(path)));
}

void TForm1::setCodePageMenu(CodePageMenu* menu)
{
    m_codePageMenu = menu;
    menu->setLanguageDriverSource([this]() -> std::optional<std::uint8_t> {
        if (!Dbf1.Active() || Dbf1.TableFile() == nullptr)
            return std::nullopt;
        return Dbf1.TableFile()->LanguageDriver();
    });
    // The window's table reads in the pair in use; setting it on the open table redraws.
    connect(menu, &CodePageMenu::pairChanged, this, [this] { Dbf1.SetCodePages(m_codePageMenu->pair()); });
    connect(menu, &CodePageMenu::pairChanged, DBGrid1, &DBGrid::showAgain);
    menu->apply();
    Dbf1.SetCodePages(menu->pair());
}

void TForm1::SpeedButton5Click()
{
    runAction([this] { closeLog(); });
}

void TForm1::closeLog()
{
    // A pending edit is posted first (an untouched new record dropped); an error there
    // stops the command with the log still open.
    Dbf1.CheckBrowseMode();
    try {
        Dbf1.Close();
    } catch (...) {
        // A failed header rewrite is reported, but the files are closed by then: the
        // window must not go on showing a log that is no longer open.
        if (!Dbf1.Active())
            showNoLog();
        throw;
    }
    showNoLog();
}

void TForm1::showNoLog()
{
    Dbf1.SetFileName(std::string());
    if (m_codePageMenu)
        m_codePageMenu->apply();
    DBGrid1->hide();
    ProgressBar1->hide();
    // Empty: Qt draws a 0..0 bar as a busy indicator, so the bar is reset instead.
    ProgressBar1->reset();
    Edits->logClosed();
    m_view->clear();
    enableLogActions(false);
    viewChanged();
    hideFindBar();
    // The problems belonged to the log just closed.
    hideCheckPanel();
    CheckPanel1->beginResult();
    CheckPanel1->endResult({});
}

void TForm1::SpeedButton2Click()
{
    runAction([this] {
        // Where the folder of the log cannot take the ADIF file (a read-only medium, no
        // permission), the user says where it goes; cancelling writes nothing.
        const adif::FileFormat format = m_fileFormatMenu ? m_fileFormatMenu->format() : adif::FileFormat::Classic;
        std::string output;
        const std::string beside = adif::outputFileNameFor(Dbf1.FileName(), format);
        if (CannotWrite(FolderOf(beside), W_OK | X_OK)) {
            const QString name = QFileInfo(QFile::decodeName(QByteArray::fromStdString(beside))).fileName();
            const QString chosen = m_prompts.saveFileName(this, apptexts::kSaveAdifTitle, QDir::home().filePath(name));
            if (chosen.isEmpty() || m_endSignal != 0)
                return;
            output = EnginePath(QFileInfo(chosen).absoluteFilePath());
        }
        TAdifExportOptions options = ExportOptionsOf(Dbf1, output.empty() ? beside : output);
        options.Format = format;
        options.StationCallsign = m_fileFormatMenu ? m_fileFormatMenu->stationCallsign().toStdString() : std::string();
        options.ProgramVersion = QCoreApplication::applicationVersion().toStdString();
        options.Created = std::time(nullptr);
        ProgressBarSink progress(*ProgressBar1);
        ControlsDisabled quiet(Dbf1);
        const QScopedValueRollback<bool> reading(m_readingLog, true);
        try {
            // Cancelled, the program is ending on a signal; the earlier ADIF file is as it was.
            ExportAdif(Dbf1, options, progress, m_ending);
        } catch (const std::exception& error) {
            if (m_endSignal == 0)
                throw;
            ReportWhileEnding(error);
        }
    });
    if (m_endSignal != 0)
        endBySignalNow();
}

void TForm1::endBySignal(int signal)
{
    if (m_endSignal == 0)
        m_endSignal = signal;
    m_ending.Cancel();  // set by the signal's handler already where there was one
    if (m_readingLog)
        return;  // the Convert or the check stops, then ends the program
    if (QApplication::activeModalWidget() != nullptr) {
        // A dialog waits for an answer that may never come: it is cancelled, and the log
        // is closed once the command that opened it has returned.
        while (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
            if (QApplication::activeModalWidget() == modal)
                break;  // it would not close; the timer tries again
        }
        QTimer::singleShot(0, this, [this] { endBySignal(m_endSignal); });
        return;
    }
    endBySignalNow();
}

void TForm1::endBySignalNow()
{
    const auto guarded = [](const std::function<void()>& body) {
        try {
            body();
            return true;
        } catch (const std::exception& error) {
            ReportWhileEnding(error);
        }
        return false;
    };
    if (Dbf1.Active() && !guarded([this] { closeLog(); })) {
        // The pending edit could not be posted, or the close failed: the program ends all
        // the same.
        guarded([this] {
            if (Dbf1.State() != TDataSetState::dsBrowse)
                Dbf1.Cancel();
            Dbf1.Close();
        });
        showNoLog();
    }
    emit programEnding(128 + m_endSignal);
}

void TForm1::SpeedButton3Click()
{
    runAction([this] { m_help.showHelpContents(this); });
}

void TForm1::SpeedButton4Click()
{
    runAction([this] {
        if (m_aboutBox)
            m_aboutBox->ShowModal();
    });
}

// --- the import check -----------------------------------------------------

void TForm1::checkLog()
{
    runAction([this] {
        if (!Dbf1.Active())
            return;
        // What was typed is checked too; then the grid comes back to the same cell.
        Dbf1.CheckBrowseMode();
        const TBookmark place = Dbf1.GetBookmark();
        const int column = DBGrid1->currentColumn();

        QProgressDialog dialog(tr("Checking the log..."), tr("Stop"), 0, 100, this);
        dialog.setObjectName(QStringLiteral("checkProgress"));
        dialog.setWindowTitle(apptexts::kApplicationTitle);
        dialog.setWindowModality(Qt::WindowModal);
        dialog.setMinimumDuration(500);
        dialog.setAutoReset(false);
        // Stop, or the signal that ends the program.
        TCancelToken stop(m_ending, 0);
        CheckProgress progress(dialog, stop);
        CheckCollector collector(CheckPanel1->model()->store());

        CheckPanel1->beginResult();
        adif::CheckSummary summary;
        try {
            ControlsDisabled quiet(Dbf1);
            const QScopedValueRollback<bool> reading(m_readingLog, true);
            summary = adif::CheckLog(Dbf1, collector, progress, stop, adif::todayForCheck(),
                                     m_fileFormatMenu ? m_fileFormatMenu->format() : adif::FileFormat::Classic,
                                     Dbf1.CodePages().Ansi);
        } catch (const std::exception& error) {
            CheckPanel1->endResult({});
            if (m_endSignal == 0)
                throw;
            ReportWhileEnding(error);
            return;
        }
        if (m_endSignal != 0) {
            CheckPanel1->endResult({});  // stopped by the signal: the program ends
            return;
        }
        dialog.close();
        CheckPanel1->endResult(summary);
        if (!place.empty())
            Dbf1.GotoBookmark(place);
        DBGrid1->setCurrentColumn(column);
        showCheckPanel();
    });
    if (m_endSignal != 0)
        endBySignalNow();
}

void TForm1::showProblem(int recNo, const QString& tableField)
{
    if (!Dbf1.Active())
        return;
    const TField* field = Dbf1.FindField(tableField.toStdString());
    // A record the filter leaves out: the filter ends (a sort stays), so the jump can go there.
    if (m_view->isFiltered() && m_view->rowOf(recNo) < 0) {
        showAllRecords();
        if (m_view->isFiltered())
            return;  // cancelled
    }
    for (int column = 0; field != nullptr && column < Dbf1.FieldCount(); ++column) {
        if (&Dbf1.Fields(column) == field) {
            if (DBGrid1->showCell(recNo, column) == DBGrid::CellShown::Hidden)
                m_prompts.showPlainMessage(this, apptexts::kProblemRecordDeleted.arg(recNo));
            return;
        }
    }
}

void TForm1::showCheckPanel()
{
    if (!CheckPanel1->isVisible()) {
        m_widthBeforePanel = width();
        if (width() < kPanelLeft + kPanelWidth)
            resize(kPanelLeft + kPanelWidth, height());
    }
    CheckPanel1->show();
    placeCheckPanel();
}

void TForm1::hideCheckPanel()
{
    if (!CheckPanel1->isVisible())
        return;
    CheckPanel1->hide();
    if (m_widthBeforePanel > 0)
        resize(m_widthBeforePanel, height());
    DBGrid1->setFocus(Qt::OtherFocusReason);
}

void TForm1::placeCheckPanel()
{
    if (CheckPanel1 && CheckPanel1->isVisible())
        CheckPanel1->setGeometry(kPanelLeft, kPanelTop, std::max(width() - kPanelLeft, 0), std::max(height() - kPanelTop, 0));
}

// --- find, sort and filter --------------------------------------------------

bool TForm1::runViewPass(const QString& label, const std::function<bool(const ViewProgress&)>& pass)
{
    QProgressDialog dialog(label, apptexts::kProgressStop, 0, 100, this);
    dialog.setObjectName(QStringLiteral("viewProgress"));
    dialog.setWindowTitle(apptexts::kApplicationTitle);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(200);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    const QScopedValueRollback<bool> reading(m_readingLog, true);
    const ViewProgress progress = [&](std::int64_t done, std::int64_t total) {
        const int percent = total > 0 ? static_cast<int>(std::clamp<std::int64_t>(done * 100 / total, 0, 99)) : 0;
        // The dialog shows itself once the pass has run its minimum duration, and takes
        // the events (Stop, Esc) when its value moves; between moves they are let in here.
        if (percent != dialog.value())
            dialog.setValue(percent);
        else
            QCoreApplication::processEvents();
        return !dialog.wasCanceled() && m_endSignal == 0;
    };
    return pass(progress);
}

void TForm1::offerFindColumns()
{
    QStringList names;
    QList<int> indexes;
    for (int column = 0; column < Dbf1.FieldCount(); ++column) {
        if (Dbf1.Fields(column).IsBlob())
            continue;
        names << FromAnsi(Dbf1.Fields(column).FieldName());
        indexes << column;
    }
    FindBar1->setColumns(names, indexes);
}

void TForm1::showFindBar()
{
    if (!Dbf1.Active())
        return;
    if (!FindBar1->isVisible()) {
        m_heightBeforeFindBar = height();
        FindBar1->show();
        resize(width(), height() + FindBar1->sizeHint().height() + 3);
        placeFindBar();
    }
    FindBar1->activate();
}

void TForm1::hideFindBar()
{
    const bool hadFocus = FindBar1->isAncestorOf(QApplication::focusWidget());
    if (FindBar1->isVisible())
        FindBar1->hide();
    if (m_heightBeforeFindBar > 0) {
        resize(width(), m_heightBeforeFindBar);
        m_heightBeforeFindBar = 0;
    }
    // Esc leaves the grid on the match.
    if (hadFocus || Dbf1.Active())
        DBGrid1->setFocus(Qt::OtherFocusReason);
}

void TForm1::placeFindBar()
{
    // Under the progress bar, across the window: the grid keeps its place and size.
    if (FindBar1 && FindBar1->isVisible()) {
        const int top = ProgressBar1->geometry().bottom() + 3;
        const int right = CheckPanel1->isVisible() ? CheckPanel1->geometry().left() - 4 : width();
        FindBar1->setGeometry(0, top, std::max(right, 0), FindBar1->sizeHint().height());
    }
}

std::optional<FindRequest> TForm1::findRequest() const
{
    FindRequest request;
    request.column = FindBar1->column();
    if (!TryToAnsi(FindBar1->text(), request.text, Dbf1.CodePages().Ansi))
        return std::nullopt;
    return request;
}

void TForm1::findNext(bool backward)
{
    if (!Dbf1.Active())
        return;
    if (FindBar1->text().isEmpty()) {
        showFindBar();
        return;
    }
    runAction([&] {
        const std::optional<FindRequest> request = findRequest();
        // The text the user typed from the grid's last state: what is typed is posted first.
        DBGrid1->commitPendingEdit();
        std::optional<FindResult> found;
        if (request) {
            m_caseFold = AnsiCaseFold(Dbf1.CodePages().Ansi);
            const std::int32_t from = Dbf1.RecNo();
            if (!runViewPass(apptexts::kProgressFinding, [&](const ViewProgress& progress) {
                    found = m_view->find(*request, from, backward, progress);
                    return !m_view->cancelled();
                }))
                return;  // cancelled: the grid stays as it was
        }
        if (!found) {
            FindBar1->setStatus(apptexts::kNotFound);
            return;
        }
        FindBar1->setStatus(!found->wrapped ? QString()
                            : backward      ? apptexts::kWrappedToBottom
                                            : apptexts::kWrappedToTop);
        DBGrid1->showRecord(found->recNo);
        const int column = m_view->matchingColumn(*request);
        if (column >= 0)
            DBGrid1->setCurrentColumn(column);
    });
}

void TForm1::viewChanged()
{
    DBGrid1->viewChanged();
    const bool filtered = Dbf1.Active() && m_view->isFiltered();
    enableLogActions(Dbf1.Active());
    if (filtered) {
        const QLocale locale;
        FilterMark->setText(
            apptexts::kFilterMark.arg(locale.toString(m_view->rowCount()), locale.toString(m_view->shownCount())));
        FilterMark->adjustSize();
    }
    FilterMark->setVisible(filtered);
    ShowAllButton->setVisible(filtered);
    placeEditWord();
}

void TForm1::placeEditWord()
{
    // Right of the buttons on the tool bar; right of the filter mark while a filter is on.
    if (!Edits)
        return;
    int left = kWordLeft;
    if (FilterMark && !FilterMark->isHidden())
        left = std::max(FilterMark->geometry().right(), ShowAllButton->geometry().right()) + 6;
    Edits->Word->setGeometry(left, 2, std::max(width() - left - 4, 0), kButtonSize - 4);
}

void TForm1::sortByColumn(int column)
{
    if (!Dbf1.Active() || column < 0 || column >= Dbf1.FieldCount())
        return;
    runAction([&] {
        DBGrid1->commitPendingEdit();
        SortOrder order = SortOrder::Ascending;
        if (m_view->sortColumn() == column)
            order = m_view->sortOrder() == SortOrder::Ascending ? SortOrder::Descending : SortOrder::FileOrder;
        m_caseFold = AnsiCaseFold(Dbf1.CodePages().Ansi);
        if (runViewPass(apptexts::kProgressSorting,
                        [&](const ViewProgress& progress) { return m_view->sort(column, order, progress); }))
            viewChanged();
    });
}

void TForm1::showOnlyValue(int column, const QString& value)
{
    if (!Dbf1.Active())
        return;
    runAction([&] {
        DBGrid1->commitPendingEdit();
        std::string bytes;
        if (!TryToAnsi(value, bytes, Dbf1.CodePages().Ansi))
            return;
        m_caseFold = AnsiCaseFold(Dbf1.CodePages().Ansi);
        if (runViewPass(apptexts::kProgressFiltering, [&](const ViewProgress& progress) {
                return m_view->filterByValue(column, bytes, progress);
            }))
            viewChanged();
    });
}

void TForm1::filterByFindText()
{
    if (!Dbf1.Active() || FindBar1->text().isEmpty())
        return;
    runAction([&] {
        DBGrid1->commitPendingEdit();
        const std::optional<FindRequest> request = findRequest();
        m_caseFold = AnsiCaseFold(Dbf1.CodePages().Ansi);
        // A text no record can hold shows no record, as a filter that finds nothing does.
        const FindRequest asked = request ? *request : FindRequest{std::string(1, '\0'), FindBar1->column()};
        if (runViewPass(apptexts::kProgressFiltering,
                        [&](const ViewProgress& progress) { return m_view->filterByText(asked, progress); }))
            viewChanged();
        FindBar1->setStatus(m_view->rowCount() == 0 ? apptexts::kNotFound : QString());
    });
}

void TForm1::showOnlyProblems()
{
    if (!Dbf1.Active())
        return;
    runAction([&] {
        DBGrid1->commitPendingEdit();
        const std::vector<std::int32_t> records = CheckPanel1->problemRecords();
        if (runViewPass(apptexts::kProgressFiltering,
                        [&](const ViewProgress& progress) { return m_view->filterByRecords(records, progress); }))
            viewChanged();
    });
}

void TForm1::showAllRecords()
{
    if (!Dbf1.Active() || !m_view->isFiltered())
        return;
    runAction([&] {
        DBGrid1->commitPendingEdit();
        if (runViewPass(apptexts::kProgressSorting,
                        [&](const ViewProgress& progress) { return m_view->showAll(progress); }))
            viewChanged();
    });
}

void TForm1::refreshView()
{
    if (!Dbf1.Active() || !m_view->isOn())
        return;
    runAction([&] {
        DBGrid1->commitPendingEdit();
        if (runViewPass(apptexts::kProgressSorting,
                        [&](const ViewProgress& progress) { return m_view->refresh(progress); }))
            viewChanged();
    });
}
