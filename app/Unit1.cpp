// SPDX-License-Identifier: MIT
// The main window: start-up layout, the two states, Open, Close, Convert, Help and About.
#include "Unit1.h"

#include "AdifExport.h"
#include "AppTexts.h"
#include "CodePageMenu.h"
#include "DBGrid.h"
#include "ErrorDisplay.h"
#include "ProgressBarSink.h"
#include "SpeedButton.h"
#include "Unit4.h"
#include "UserPrompts.h"

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Client-area bounds of the form; the outer size 544 x 288 is these plus the frame.
constexpr int kClientWidth = 536;
constexpr int kClientHeight = 261;
constexpr int kCoolBarHeight = 61;
constexpr int kButtonSize = 57;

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

/// Whether this process may not write path, which exists: no permission, a read-only file
/// system, an immutable file.  Any other answer (a missing file among them) is left to the
/// open or the write, which report it in their own words.
bool CannotWrite(const std::string& path, int access = W_OK)
{
    if (::faccessat(AT_FDCWD, path.c_str(), access, AT_EACCESS) == 0)
        return false;
    return errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY;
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
    m_previousPlainMessages = SetPlainMessageBox(&m_plainMessages);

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
    SpeedButton5->setEnabled(false);
    SpeedButton2->setEnabled(false);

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

    setAcceptDrops(true);  // a table dropped anywhere on the window opens as Open does
}

TForm1::~TForm1()
{
    // The grid's link must leave the data source before the dataset goes; then the open
    // log is closed, which rewrites a writable table's header.
    delete DBGrid1;
    DBGrid1 = nullptr;
    runAction([this] { Dbf1.Close(); });
    SetPlainMessageBox(m_previousPlainMessages);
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
    // Each entry: menu->addSection or addSeparator once, then addAction/addMenu with a
    // command run through runAction, enabled only where it can act (Dbf1.ReadOnly()).
    // The code page changes only how the log is read, so it is offered in read-only logs too.
    if (m_codePageMenu) {
        menu->addSeparator();
        menu->addMenu(m_codePageMenu->createMenu(menu))->setObjectName(QStringLiteral("codePageMenu"));
    }
}

void TForm1::runAction(const std::function<void()>& body) { RunGuarded(m_prompts, this, body); }

void TForm1::resizeEvent(QResizeEvent* event)
{
    // The tool bar follows the width; the grid and the progress bar keep their bounds.
    QWidget::resizeEvent(event);
    if (CoolBar1)
        CoolBar1->resize(width(), kCoolBarHeight);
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
        const QString path = m_prompts.openFileName(this);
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
    const bool readOnly = CannotWrite(table) || CannotWrite(TDbf::MemoFileNameFor(table));
    Dbf1.SetReadOnly(readOnly);
    Dbf1.SetFileName(table);
    Dbf1.SetActive(true);  // raises when the table cannot be opened; the state stays "no log open"
    if (m_codePageMenu)
        m_codePageMenu->apply();  // "From the table" reads this table's header
    DBGrid1->show();
    ProgressBar1->show();
    SpeedButton2->setEnabled(true);
    SpeedButton5->setEnabled(true);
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
    connect(menu, &CodePageMenu::pairChanged, DBGrid1, &DBGrid::showAgain);
    menu->apply();
}

void TForm1::SpeedButton5Click()
{
    runAction([this] { closeLog(); });
}

void TForm1::closeLog()
{
    // A pending edit is posted first (an untouched new record dropped); an error here or in
    // the close stops the command with the log still open.
    Dbf1.CheckBrowseMode();
    Dbf1.Close();
    Dbf1.SetFileName(std::string());
    if (m_codePageMenu)
        m_codePageMenu->apply();
    DBGrid1->hide();
    ProgressBar1->hide();
    // Empty: Qt draws a 0..0 bar as a busy indicator, so the bar is reset instead.
    ProgressBar1->reset();
    SpeedButton2->setEnabled(false);
    SpeedButton5->setEnabled(false);
}

void TForm1::SpeedButton2Click()
{
    runAction([this] {
        // Where the folder of the log cannot take the ADIF file (a read-only medium, no
        // permission), the user says where it goes; cancelling writes nothing.
        std::string output;
        const std::string beside = AdifFileNameFor(Dbf1.FileName());
        if (CannotWrite(FolderOf(beside), W_OK | X_OK)) {
            const QString name = QFileInfo(QFile::decodeName(QByteArray::fromStdString(beside))).fileName();
            const QString chosen = m_prompts.saveFileName(this, apptexts::kSaveAdifTitle, QDir::home().filePath(name));
            if (chosen.isEmpty())
                return;
            output = EnginePath(QFileInfo(chosen).absoluteFilePath());
        }
        ProgressBarSink progress(*ProgressBar1);
        ControlsDisabled quiet(Dbf1);
        ExportAdif(Dbf1, progress, output);
    });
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
