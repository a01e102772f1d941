/*
 * Shows the chosen drive's tracks, marks them by clicks on the grid, plays or stops one, and rips
 * the marked tracks to MP3, either one file per track or all into one file, into a folder named by
 * the date and time. A rip runs on the UI thread: EncodeInto blocks in the encoder's Encode, whose
 * progress callback processes events so the window paints and Abort gets through, and in one-file
 * mode puts the needle on the next readable marked track each time one is read whole. RipScope
 * sets and puts back the shared busy flag, the tagged controls and the Abort button around each
 * rip. The rip's outcome gathers in abortFlag_, failedTracks_, skipped_, results_ and the track
 * ends, which ShowRipReport and Result hand on. A one-second timer reloads the list when the
 * drive's state changes, but not during a rip.
 */
#include "windows/form_CDRip.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QTableWidget>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "GraphControls/class_SkinPicture.h"
#include "model/class_Folders.h"
#include "model/class_Switches.h"
#include "platform/trace/Trace.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/SkinImage.h"
#include "platform/ui/WindowHelpers.h"

TFormCDRip* FormCDRip = nullptr;

namespace {

// The tag of CDTitle, ComboBox1 and cdtracks: RipScope disables every control carrying it and
// enables them again afterwards.
constexpr int kTagDisabledWhileRipping = 1;
// Taken off a track's end in a one-file rip only when another track follows it: an end of 180.00 s
// is kept as 179.97 s.
constexpr float kTrackEndMargin = 0.03f; // zones end this much before the next track starts
// SafeFileName and UniqueFilePath cut the stem so that stem, any " (n)" suffix and extension
// together stay within this many bytes.
constexpr size_t kMaxNameBytes = 255;
// EncodeInto's reason when the needle reports a failed read; it ends up in the rip report.
const char* const kCantRead = "Can't read cd track.";

// Shared by every instance of the window; only RipScope sets and clears it, and done() aborts when
// it is set.
bool busy = false;              // a rip runs; play, stop and a second rip are refused
// CheckNewCDTimer compares the drive's state with this; ComboBox1Change sets it.
std::string lastSeenDriveState; // what the disc watch last saw in the drive

// The cursor shows the lookup's wait for as long as it runs, however it ends.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

void PrepareStringGrid(QTableWidget* grid)
{
    grid->setColumnCount(4);
    grid->setHorizontalHeaderLabels({"#", "Track", "Length", "Rip"});
    // Wide enough for "99.", "59:59.9" and "rip" in the grid's font; the title takes the rest
    // but for room for the scroll bar.
    const int number = 28, length = 56, rip = 34;
    grid->setColumnWidth(0, number);
    grid->setColumnWidth(2, length);
    grid->setColumnWidth(3, rip);
    // The title column gets what is left: a grid 520 wide gives 520 - 28 - 56 - 34 - 30 = 372.
    grid->setColumnWidth(1, grid->width() - number - length - rip - 30);
}

// The text cut to at most `bytes` bytes without splitting a UTF-8 character.
std::string CutOnCharacter(std::string text, size_t bytes)
{
    // Nothing to cut; also makes text[bytes] below always a valid index.
    if (text.size() <= bytes)
        return text;
    // Bytes of the form 10xxxxxx continue a character, so stepping back over them puts the cut
    // before the character's lead byte: "aé" (61 C3 A9) cut to 2 bytes becomes "a".
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
        --bytes;
    text.resize(bytes);
    return text;
}

// A reason of several lines on one, without the line that names the file (the track names it).
std::string OneLineReason(const std::string& text)
{
    std::string result;
    size_t start = 0;
    // Running up to size() takes a last line that has no '\n': find gives npos, which min turns
    // into size(); the loop ends once start passes size().
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Empty lines are dropped too: "Error\r\nFile name: x.bin\r\nDisk full" becomes "Error
        // Disk full".
        if (!line.empty() && line.rfind("File name: ", 0) != 0)
            result += (result.empty() ? "" : " ") + line;
        start = end + 1;
    }
    return result;
}

// True for anything at the path, a folder included.
bool Exists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Creates one folder level; false (with the reason traced) when it neither exists nor can be made.
bool MakeFolder(const std::string& path)
{
    // An entry of that name that is already there counts as made; the mode is narrowed by the
    // process's umask.
    if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST)
        return true;
    trace("Can't create folder " + path + ": " + std::strerror(errno));
    return false;
}

// Processes pending events for `ms` milliseconds, so the window paints while it waits.
void WaitProcessing(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        // At most 20 ms of events per round and a 5 ms sleep, so the wait overruns `ms` by at most
        // about one round.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// An image drive's status as it fits the status line's two lines: a path in it loses the middle
// of its folders first, then the text its middle, so that the image's file name and the cause at
// the reason's end stay in view.
QString FittedImageStatus(const QLabel* status, const QString& text)
{
    const QFontMetrics metrics = status->fontMetrics();
    const QRect area = status->contentsRect();
    // Word-wrapped into the label's width, the text must fit both its width and its height (two
    // lines).
    const auto fits = [&](const QString& shown) {
        const QRect needed = metrics.boundingRect(QRect(0, 0, area.width(), 0), Qt::TextWordWrap, shown);
        return needed.width() <= area.width() && needed.height() <= area.height();
    };
    // Each try gives up an eighth of the width: 65 px for a 520 px label.
    const int step = std::max(1, area.width() / 8);
    QString shortened = text;
    // `folders` is the index of the slash that starts the path (just after " /"), `fileName` the
    // index just after the last slash, so `path` runs from the first folder's slash through the
    // last one.
    const int folders = text.indexOf(" /") + 1, fileName = text.lastIndexOf('/') + 1;
    if (folders > 0 && fileName > folders) {
        const QString path = text.mid(folders, fileName - folders);
        // The folders are elided from their full width down, one step per try, until the whole
        // text fits or no room is left.
        for (int room = metrics.horizontalAdvance(path); !fits(shortened) && room > 0; room -= step)
            shortened = text.left(folders) + metrics.elidedText(path, Qt::ElideMiddle, room) + text.mid(fileName);
    }
    QString shown = shortened;
    // Only if the path's eliding did not suffice is the whole text elided in its middle, starting
    // from two lines' width; when nothing fits, the last, shortest try is shown.
    for (int room = 2 * area.width(); !fits(shown) && room > 0; room -= step)
        shown = metrics.elidedText(shortened, Qt::ElideMiddle, room);
    return shown;
}

// Put in front of ComboBox1's and CDTitle's own rules through QString::arg.
const char* const kFieldStyle = "color: #e8ebf0; background: #0e1014; border: none; font-family: 'DejaVu Sans';"
                                " font-size: 9pt; selection-background-color: #1d3346;";

} // namespace

// Everything a rip changes on the window, put back on every way out (exceptions included): the
// busy flag, the controls, the progress bar and the Abort button. Abort stays shown from the rip's
// first track to its last: hiding it between tracks would drop a click whose press came before.
class TFormCDRip::RipScope {
public:
    explicit RipScope(TFormCDRip* form) : form_(form)
    {
        busy = true;
        form->CheckNewCD->stop(); // a disc change must not reload the list under a rip
        // A playing track would hold the drive the rip reads.
        form->CDRipper1.StopPlay();
        // The abort flag and the failures of any previous rip are dropped here; results_ is
        // cleared by each rip itself.
        form->abortFlag_ = false;
        form->failedTracks_.clear();
        form->skipped_.clear();
        ui::EnableControlsByTag(form, false, kTagDisabledWhileRipping);
        form->ProgressBar1->setValue(0);
        form->ProgressBar1->show();
        form->Abort->show();
        // Painted at once: the rip keeps the event loop busy until its first progress callback.
        form->Abort->repaint();
    }
    ~RipScope()
    {
        // Cleared even when the window is gone, so later rips are not refused.
        busy = false;
        // The QPointer is null when the window was deleted while the rip processed events.
        if (!form_)
            return;
        ui::EnableControlsByTag(form_, true, kTagDisabledWhileRipping);
        form_->ProgressBar1->hide();
        form_->Abort->hide();
        form_->CDRipper1.CloseNeedle();
        // done() stops the timer and hides the window; restarting it then would watch a closed
        // window.
        if (form_->isVisible())
            form_->CheckNewCD->start();
    }
    RipScope(const RipScope&) = delete;
    RipScope& operator=(const RipScope&) = delete;

private:
    QPointer<TFormCDRip> form_;
};

TFormCDRip::TFormCDRip(QWidget* parent) : QDialog(parent)
{
    setObjectName("FormCDRip");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle("CD Rip");
    setModal(true);

    Image = new QLabel(this);
    Image->setObjectName("Image");
    Image->setPixmap(ui::SkinPixmap("cdrip_back"));
    // The background's pixmap gives the window its size: FormCreate fixes the window to this
    // label's size.
    Image->setGeometry(0, 0, Image->pixmap().width(), Image->pixmap().height());
    // The filter lets a press on the background drag the frameless window.
    Image->installEventFilter(this);

    Image1 = MakeSkinButton(this, "cdrip_close", "Image1", 522, 10);
    Image2 = MakeSkinButton(this, "cdrip_play", "Image2", 20, 400);
    Image3 = MakeSkinButton(this, "cdrip_stop", "Image3", 66, 400);
    Abort = MakeSkinButton(this, "cdrip_abort", "Abort", 272, 400);
    RipMarked = MakeSkinButton(this, "cdrip_rip_marked", "RipMarked", 356, 400);
    RipOneBin = MakeSkinButton(this, "cdrip_rip_onebin", "RipOneBin", 454, 400);
    Image1->OnClick = [this] { Image1Click(); };
    Image2->OnClick = [this] { PlayClick(); };
    Image3->OnClick = [this] { StopClick(); };
    Abort->OnClick = [this] { AbortClick(); };
    RipMarked->OnClick = [this] { RipSepClick(); };
    RipOneBin->OnClick = [this] { RipOneBinClick(); };

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setGeometry(20, 64, 520, 24);
    ComboBox1->setStyleSheet(QString("QComboBox { %1 padding-left: 4px; } QComboBox:disabled { color: #5c6470; }").arg(kFieldStyle));
    // Shown until FormShow lists the drives.
    ComboBox1->addItem("no drives");
    // activated follows the user's choice only, so refilling the list in FormShow does not reload
    // the tracks.
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });

    Label1 = new QLabel("CD Title:", this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(20, 104, 70, 18);
    Label1->setStyleSheet("color: #8d96a6; font-family: 'DejaVu Sans'; font-size: 9pt;");

    CDTitle = new QLineEdit(this);
    CDTitle->setObjectName("CDTitle");
    CDTitle->setFrame(false);
    CDTitle->setGeometry(92, 102, 448, 22);
    CDTitle->setStyleSheet(QString("QLineEdit { %1 } QLineEdit:disabled { color: #5c6470; }").arg(kFieldStyle));

    cdtracks = new QTableWidget(this);
    cdtracks->setObjectName("cdtracks");
    cdtracks->setGeometry(20, 138, 520, 232);
    cdtracks->verticalHeader()->hide();
    cdtracks->verticalHeader()->setDefaultSectionSize(18);
    cdtracks->setSelectionBehavior(QAbstractItemView::SelectRows);
    cdtracks->setSelectionMode(QAbstractItemView::SingleSelection);
    cdtracks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cdtracks->setShowGrid(false);
    // One empty row until ComboBox1Change sets the count from the drive.
    cdtracks->setRowCount(1);
    cdtracks->setStyleSheet("QTableWidget { background: #0e1014; color: #e8ebf0; border: none; font-family: 'DejaVu Sans';"
                            " font-size: 9pt; selection-background-color: #1d3346; selection-color: #e8ebf0; }"
                            " QTableWidget:disabled { color: #5c6470; }"
                            " QHeaderView { background: #161a20; } QTableCornerButton::section { background: #161a20; }"
                            " QHeaderView::section { background: #161a20; color: #8d96a6; border: none;"
                            " border-bottom: 1px solid #2c323c; padding-left: 2px; }");
    cdtracks->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Presses land on the viewport, not the table: the filter there toggles a track's mark.
    cdtracks->viewport()->installEventFilter(this);
    cdtracks->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* menu = new QMenu(this);
    menu->addAction("Select All", this, [this] { SelectAll1Click(); });
    menu->addAction("Unselect All", this, [this] { UnselectAll1Click(); });
    connect(cdtracks, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& at) { menu->popup(cdtracks->viewport()->mapToGlobal(at)); });

    Status = new QLabel(this);
    Status->setObjectName("Status");
    Status->setGeometry(20, 372, 520, 28); // two lines: an image's reason is shown whole where it can be
    Status->setStyleSheet("color: #8d96a6; font-family: 'DejaVu Sans'; font-size: 9pt;");
    // A path or reason is shown as it is, never read as markup.
    Status->setTextFormat(Qt::PlainText);
    Status->setWordWrap(true);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(116, 411, 150, 10);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setStyleSheet("QProgressBar { background: #0e1014; border: none; }"
                                " QProgressBar::chunk { background: #4cc2ff; }");
    ProgressBar1->hide();

    for (QWidget* control : std::initializer_list<QWidget*>{CDTitle, ComboBox1, cdtracks})
        ui::SetTag(control, kTagDisabledWhileRipping);

    CheckNewCD = new QTimer(this);
    CheckNewCD->setInterval(1000);
    connect(CheckNewCD, &QTimer::timeout, this, [this] { CheckNewCDTimer(); });

    // The encoder pulls its sound from the ripper; the rip methods move the ripper's needle
    // between tracks.
    EncoderNode1.SourceNode = &CDRipper1;
    // The node's defaults are the format every wizard writes: 256 kbit/s stereo MP3 of 44.1 kHz PCM.
    EncoderNode1.SetOutputMP3(true);
    // The progress callback keeps the window alive and, in a one-file rip, chains the tracks.
    EncoderNode1.OnEncodeProgress = [this](TAudioTransformNode*) { EncoderNode1EncodeProgress(); };

    FormCreate();
}

TFormCDRip::~TFormCDRip() = default;

void TFormCDRip::FormCreate()
{
    PrepareStringGrid(cdtracks);
    setFixedSize(Image->size());
    ui::SetRoundWindowRegion(this, 6);
}

// The file-level flag, shared with every other instance.
bool TFormCDRip::Busy() { return busy; }

void TFormCDRip::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFormCDRip::FormShow()
{
    // The old choice, or the first entry when there was none; clamped below when fewer drives are
    // listed, so index 3 of two drives becomes 1.
    const int kept = std::max(ComboBox1->currentIndex(), 0);
    ComboBox1->clear();
    for (const std::string& drive : CDRipper1.GetDrives())
        ComboBox1->addItem(QString::fromStdString(drive));
    if (ComboBox1->count() == 0)
        ComboBox1->addItem("no drives");
    ComboBox1->setCurrentIndex(std::min(kept, ComboBox1->count() - 1));
    // The track list itself is read by the timer once the drive's state differs from the one last
    // seen.
    CheckNewCD->start();
    Abort->hide();
}

void TFormCDRip::FormClose()
{
    CheckNewCD->stop();
    CDRipper1.StopPlay();
    CDRipper1.CloseNeedle();
}

void TFormCDRip::done(int result)
{
    // QDialog::done then hides the window, so the rip's RipScope leaves the timer stopped.
    if (busy)
        AbortClick(); // the rip in hand ends at its next block and cleans up after itself
    FormClose();
    QDialog::done(result);
}

void TFormCDRip::ComboBox1Change()
{
    lastSeenDriveState = TCDRipper::GetDriveState(ComboBox1->currentIndex()); // the watch asks no second time
    // Loads the drive's TrackCount, names and lengths; a count of -1 leaves one blank row below.
    CDRipper1.SetDriveIndex(ComboBox1->currentIndex());
    CDTitle->clear();
    trackLengths_.clear();
    for (int i = 0; i < CDRipper1.TrackCount; ++i)
        trackLengths_.push_back(CDRipper1.GetTrackLenStr(i));
    cdtracks->setRowCount(CDRipper1.TrackCount == -1 ? 1 : CDRipper1.TrackCount);
    RefreshGrid();
    ShowImageStatus();
    // The online lookup runs only for a drive whose track count is known.
    if (CDRipper1.TrackCount != -1)
        CDDBClick();
}

// An image drive whose sheet is not read, or one of whose tracks starts past the end of its BIN,
// says so on the status line, fitted to it; the whole text is its tool tip.
void TFormCDRip::ShowImageStatus()
{
    // A sheet that could not be read is reported before a track past the BIN's end; with neither
    // the status line and tool tip are cleared.
    const std::string& refusal = CDRipper1.ImageRefusal;
    const std::string& pastTheBin = CDRipper1.ImageTrackPastTheBin;
    const QString text = !refusal.empty()      ? "Cannot read image " + QString::fromStdString(refusal)
                         : !pastTheBin.empty() ? "Image " + QString::fromStdString(pastTheBin)
                                               : QString();
    Status->setText(FittedImageStatus(Status, text));
    Status->setToolTip(text);
}

void TFormCDRip::CheckNewCDTimer()
{
    // RipScope stopped the timer, but a tick already queued can still arrive during a rip's event
    // processing.
    if (busy)
        return;
    if (TCDRipper::GetDriveState(ComboBox1->currentIndex()) != lastSeenDriveState)
        ComboBox1Change();
}

void TFormCDRip::CDDBClick()
{
    if (IsSwitch("nocddb"))
        return;
    Status->setText("Trying to get CD Info from Internet");
    // Painted now: the lookup blocks the event loop until it returns.
    Status->repaint();
    BusyCursor cursor;
    if (CDRipper1.GetCDDBInfo()) {
        CDTitle->setText(QString::fromStdString(CDRipper1.DiscTitle));
        RefreshGrid();
    }
    // Replaces the "Trying" text with the image status or with nothing.
    ShowImageStatus();
}

void TFormCDRip::RefreshGrid()
{
    const int tracks = CDRipper1.TrackCount;
    for (int row = 0; row < cdtracks->rowCount(); ++row) {
        // Rows past the track count, and the single row of a drive without a count, get empty
        // texts; names are read only for valid indexes.
        const bool track = tracks != -1 && row < tracks;
        const QString texts[4] = {
            tracks == -1 ? QString() : QString::number(row + 1) + ".",
            track && CDRipper1.ValidTrackIndex(row) ? QString::fromStdString(CDRipper1.TrackNames[row]) : QString(),
            track && row < static_cast<int>(trackLengths_.size()) ? QString::fromStdString(trackLengths_[row]) : QString(),
            track && CDRipper1.TrackMarks[row] ? QString("rip") : QString(),
        };
        for (int column = 0; column < 4; ++column) {
            QTableWidgetItem* item = cdtracks->item(row, column);
            // Items are made on a row's first fill and reused afterwards.
            if (!item) {
                item = new QTableWidgetItem;
                cdtracks->setItem(row, column, item);
            }
            item->setText(texts[column]);
        }
    }
}

bool TFormCDRip::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == Image) {
            ui::DragWindowByControl(this);
            // The background press is taken here and not passed on.
            return true;
        }
        if (watched == cdtracks->viewport()) {
            const int row = cdtracks->rowAt(static_cast<QMouseEvent*>(event)->position().toPoint().y());
            // Bounded by MaxTracks as well as the track count, so TrackMarks is never indexed past
            // its end; the press goes on and also selects the row.
            if (row >= 0 && row < std::min(CDRipper1.TrackCount, TCDRipper::MaxTracks)) {
                CDRipper1.TrackMarks[row] = !CDRipper1.TrackMarks[row];
                RefreshGrid();
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormCDRip::SelectAll1Click()
{
    // Marks past the track count are set too; NextMarkedTrack and the grid never read them.
    CDRipper1.TrackMarks.fill(true);
    RefreshGrid();
}

void TFormCDRip::UnselectAll1Click()
{
    CDRipper1.TrackMarks.fill(false);
    RefreshGrid();
}

// -1 when no row is selected, which ValidTrackIndex refuses in PlayClick.
int TFormCDRip::SelectedTrack() const { return cdtracks->currentRow(); }

void TFormCDRip::SelectTrack(int track)
{
    if (track >= 0 && track < cdtracks->rowCount())
        cdtracks->selectRow(track);
}

void TFormCDRip::PlayClick()
{
    if (!busy && CDRipper1.ValidTrackIndex(SelectedTrack()))
        CDRipper1.PlayTrack(SelectedTrack());
}

void TFormCDRip::StopClick()
{
    if (!busy)
        CDRipper1.StopPlay();
}

void TFormCDRip::AbortClick()
{
    // Stopping the encoder makes a running Encode return; the flag tells the rip methods that it
    // was aborted, not finished.
    EncoderNode1.Stop();
    abortFlag_ = true;
}

void TFormCDRip::Image1Click()
{
    AbortClick();
    // Closing goes through done(), which stops the timer, playing and the needle.
    close();
}

bool TFormCDRip::CheckAudioCDPresent()
{
    // Refused both when the disc has no tracks and when the drive gave no track count.
    if (CDRipper1.TrackCount == 0 || CDRipper1.TrackCount == -1) {
        ui::ShowMessage("Please insert audio cd.");
        return false;
    }
    return true;
}

int TFormCDRip::NextMarkedTrack(int index) const
{
    const int tracks = std::min(CDRipper1.TrackCount, TCDRipper::MaxTracks);
    // Searches from the track after `index`; -1 starts at the first track, and lower values are
    // raised to 0.
    for (int i = std::max(index + 1, 0); i < tracks; ++i)
        if (CDRipper1.TrackMarks[i])
            return i;
    return -1;
}

std::string TFormCDRip::TrackLabel(int track) const
{
    const std::string number = "track " + std::to_string(track + 1);
    const std::string name = CDRipper1.ValidTrackIndex(track) ? CDRipper1.TrackNames[track] : number;
    // Track 0 named "Intro" gives "track 1 (Intro)"; a track without a valid name, or named just
    // "track 1", gives "track 1".
    return name == number ? number : number + " (" + name + ")";
}

void TFormCDRip::NoteFailedTrack(int track, const std::string& reason)
{
    trace("CD rip: " + TrackLabel(track) + " not ripped: " + reason);
    failedTracks_.emplace(track, TrackLabel(track) + ": " + OneLineReason(reason)); // the first reason stays
}

bool TFormCDRip::StartTrack(int track)
{
    // Selected so the grid shows the track the rip is on; the rip puts the user's selection back
    // afterwards.
    SelectTrack(track);
    try {
        CDRipper1.PutNeedleOnTrack(track);
        return true;
    } catch (const std::exception& e) {
        // A track the needle cannot be put on is reported, not thrown on: the rip goes on with the
        // next.
        NoteFailedTrack(track, e.what());
        return false;
    }
}

int TFormCDRip::StartNextReadableTrack(int track)
{
    // Marked tracks after `track`, in order, until one opens; each that does not is noted as
    // failed.
    for (int next = NextMarkedTrack(track); next >= 0; next = NextMarkedTrack(next))
        if (StartTrack(next))
            return next;
    return -1;
}

std::string TFormCDRip::EncodeInto(const std::string& file)
{
    EncoderNode1.SetOutputFileName(file);
    EncoderNode1.OutputFormatDetect();
    ProgressBar1->setValue(0);
    const bool written = EncoderNode1.Encode();
    // Checked first: an aborted encode returns an empty reason, which the callers tell from
    // success by abortFlag_.
    if (abortFlag_)
        return "";
    if (CDRipper1.NeedleReadFailed())
        return kCantRead;
    // Neither a written report nor the file on disk: the encoder's own reason when it has one,
    // otherwise a generic one naming the file.
    if (!written || !Exists(file))
        return EncoderNode1.ErrorText().empty() ? "The file " + file + " was not written." : EncoderNode1.ErrorText();
    // Only a track that succeeded reports the sectors it skipped.
    NoteSkippedSectors();
    return "";
}

void TFormCDRip::NoteSkippedSectors()
{
    const int64_t skipped = CDRipper1.NeedleSkippedSectors();
    // Keyed by the needle's track; a second note for the same track replaces the first.
    if (skipped > 0)
        skipped_[CDRipper1.NeedleTrack()] = skipped;
}

void TFormCDRip::ShowRipReport()
{
    std::string text;
    if (!failedTracks_.empty()) {
        text = "These tracks were not ripped:";
        for (const auto& [track, line] : failedTracks_)
            text += "\r\n" + line;
        // Said only when failures were listed and no file at all was kept.
        if (results_.empty())
            text += "\r\n\r\nNo file was kept.";
    }
    if (!skipped_.empty()) {
        text += text.empty() ? "" : "\r\n\r\n";
        text += "Some sectors could not be read and were skipped:";
        for (const auto& [track, sectors] : skipped_)
            text += "\r\ntrack " + std::to_string(track + 1) + " (" + std::to_string(sectors) + " sectors)";
    }
    if (text.empty())
        return;
    trace(text);
    ui::ShowMessage(text);
}

void TFormCDRip::CloseWithOk()
{
    done(QDialog::Accepted);
    // The dialog is accepted first, then events run for a further second.
    WaitProcessing(1000);
}

void TFormCDRip::RipSepClick()
{
    if (busy || !CheckAudioCDPresent())
        return;
    // Set before the scope; RipOneBinClick sets it inside its own, and Result reads it after
    // either.
    oneFile_ = false;
    bool ripped = false;
    {
        RipScope scope(this);
        // Only the dated folder is made here; the folder it goes in must already exist.
        const std::string folder = GetCDRipFolder() + "/" + MakeDateTimeStamp();
        results_.clear();
        if (!MakeFolder(folder)) {
            ui::ShowMessage("Can't create folder " + folder + ".");
            // Leaving here still runs RipScope's destructor, which puts the window back.
            return;
        }
        const int remembered = SelectedTrack();
        ripped = RipSeparateFiles(folder);
        SelectTrack(remembered);
    }
    // An aborted rip shows no report.
    if (!abortFlag_)
        ShowRipReport();
    if (ripped)
        CloseWithOk();
}

bool TFormCDRip::RipSeparateFiles(const std::string& folder)
{
    // In separate files the encoder keeps nothing of a failed track.
    EncoderNode1.KeepPartOnFailure = false; // a track is ripped whole or not at all
    const bool anyMarked = NextMarkedTrack(-1) >= 0;
    for (int track = NextMarkedTrack(-1); track >= 0 && !abortFlag_; track = NextMarkedTrack(track)) {
        if (!StartTrack(track))
            continue;
        const std::string name = SafeFileName(CDTitle->text().toStdString() + " - " + CDRipper1.TrackNames[track], ".mp3");
        const std::string file = UniqueFilePath(folder, name, results_);
        const std::string failure = EncodeInto(file);
        // A track counts as ripped only without a failure and without an abort meanwhile.
        if (failure.empty() && !abortFlag_) {
            results_.push_back(file);
            continue;
        }
        std::remove(file.c_str()); // what there is of a failed or aborted track
        // An abort removes the partial file but reports no failure.
        if (!failure.empty())
            NoteFailedTrack(track, failure);
    }
    // A press on Abort during the last track's end reaches the rip only here.
    TakeLateAbort();
    if (abortFlag_) {
        // An aborted rip keeps none of its files, not even tracks ripped whole before the abort.
        for (const std::string& file : results_)
            std::remove(file.c_str());
        results_.clear();
    }
    // rmdir fails, leaving the folder, when anything else is in it.
    if (results_.empty())
        rmdir(folder.c_str()); // stays when something else is in it
    // True, and the window closes with OK, when not aborted and a file was kept, or when no track
    // was marked at all (then with no file).
    return !abortFlag_ && (!results_.empty() || !anyMarked);
}

void TFormCDRip::RipOneBinClick()
{
    if (busy || !CheckAudioCDPresent())
        return;
    bool ripped = false;
    {
        RipScope scope(this);
        oneFile_ = true;
        // Unlike the separate rip, the base folder under Documents is made first, one level at a
        // time.
        const std::string base = GetDocumentsFolder() + "/CD Rip";
        const std::string folder = base + "/" + MakeDateTimeStamp();
        rippedTracks_ = 0;
        results_.clear();
        if (!MakeFolder(base) || !MakeFolder(folder)) {
            ui::ShowMessage("Can't create folder " + folder + ".");
            return;
        }
        const int remembered = SelectedTrack();
        // With no mark set, every track is ripped.
        if (NextMarkedTrack(-1) < 0)
            SelectAll1Click();
        // The needle must be on the first readable marked track before the encoder starts reading;
        // with none readable the empty folder goes.
        if (StartNextReadableTrack(-1) >= 0)
            RipIntoOneFile(folder);
        else
            rmdir(folder.c_str());
        SelectTrack(remembered);
        ripped = !abortFlag_ && !results_.empty();
    }
    if (!abortFlag_)
        ShowRipReport();
    if (ripped)
        CloseWithOk();
}

void TFormCDRip::RipIntoOneFile(const std::string& folder)
{
    const std::string name = SafeFileName(CDTitle->text().toStdString() + " - onebin", ".mp3");
    // No list of names taken: only files already on disk make the name unique.
    const std::string file = UniqueFilePath(folder, name, {});
    // Should the encoder fail (a full disk), the tracks read whole before are kept: the file is cut
    // at the end of the last one it holds.
    EncoderNode1.KeepPartOnFailure = true;
    // Filled by the progress callback with the encoded byte count at each track's end, and the
    // tracks the file holds.
    EncoderNode1.KeepPartEnds.clear();
    fileTracks_.clear();
    const std::string failure = EncodeInto(file);
    TakeLateAbort();
    // Only a real failure, not an abort, decides which tracks the file holds.
    if (!failure.empty() && !abortFlag_)
        FitTracksToFile(file, failure);
    // An aborted one-file rip keeps what it wrote; a failed one what it holds of complete tracks.
    if ((failure.empty() || abortFlag_ || rippedTracks_ > 0) && Exists(file)) {
        results_.push_back(file);
        return;
    }
    std::remove(file.c_str());
    rmdir(folder.c_str());
}

void TFormCDRip::FitTracksToFile(const std::string& file, const std::string& failure)
{
    // A failed encoder kept its file up to the end of a track; otherwise the file holds every
    // track read whole.
    const bool cut = !EncoderNode1.ErrorText().empty();
    const std::vector<int64_t>& ends = EncoderNode1.KeepPartEnds;
    const double keptBytes = EncoderNode1.KeptSeconds() * TCDRipper::BytesPerSecond + 0.5;
    size_t held = fileTracks_.size();
    if (cut)
        held = static_cast<size_t>(std::count_if(ends.begin(), ends.end(), [keptBytes](int64_t end) { return end <= keptBytes; }));
    // No file holds no track, whatever the counts say.
    if (!Exists(file))
        held = 0;
    rippedTracks_ = static_cast<int>(held);
    if (cut && held > 0) // the file's last track: no next one to keep clear of
        trackEnds_[held - 1] = static_cast<float>(ends[held - 1] / TCDRipper::BytesPerSecond);
    std::vector<int> reached = fileTracks_;
    if (reached.empty() || reached.back() != CDRipper1.NeedleTrack())
        reached.push_back(CDRipper1.NeedleTrack()); // the track the rip was in
    // Every track reached is held: nothing to report as failed.
    if (held == reached.size())
        return;
    const int stopped = reached[held];
    // The first track not held takes the failure; every marked track after it is reported as not
    // reached.
    NoteFailedTrack(stopped, failure);
    for (int track = NextMarkedTrack(stopped); track >= 0; track = NextMarkedTrack(track))
        NoteFailedTrack(track, "the rip stopped at track " + std::to_string(stopped + 1) + ".");
}

void TFormCDRip::TakeLateAbort()
{
    // A click that is still queued reaches AbortClick through these events; a press still held
    // shows in Pressed.
    QCoreApplication::processEvents();
    if (Abort->Pressed())
        AbortClick();
}

void TFormCDRip::EncoderNode1EncodeProgress()
{
    // Progress is the current track's share read, 0 to 1.
    ProgressBar1->setValue(static_cast<int>(CDRipper1.Progress * 100));
    // The encoded bytes as seconds of output, which in a one-file rip is where the current track
    // ends.
    const float elapsed = static_cast<float>(EncoderNode1.ProgressBytes / TCDRipper::BytesPerSecond);
    if (CDRipper1.Progress == 1.0f) {
        if (!oneFile_) {
            // In separate files each track has its own Encode: stopping it ends this track's file.
            EncoderNode1.Stop();
        } else if (rippedTracks_ < TCDRipper::MaxTracks) {
            trackEnds_[rippedTracks_] = elapsed;
            EncoderNode1.KeepPartEnds.push_back(EncoderNode1.ProgressBytes);
            fileTracks_.push_back(CDRipper1.NeedleTrack());
            NoteSkippedSectors();
            ++rippedTracks_;
            // The next readable marked track feeds the same encode; only then is the margin taken
            // off the track just ended.
            if (StartNextReadableTrack(CDRipper1.NeedleTrack()) >= 0) {
                trackEnds_[rippedTracks_ - 1] -= kTrackEndMargin;
                QCoreApplication::processEvents();
                return;
            }
            // No readable marked track is left: the one file is complete.
            EncoderNode1.Stop();
        }
    }
    // Keeps the window painted and lets Abort and closing reach the window.
    QCoreApplication::processEvents();
}

CDRipResult TFormCDRip::Result() const
{
    CDRipResult result;
    result.files = results_;
    result.oneBin = oneFile_;
    if (oneFile_)
        result.trackEnds.assign(trackEnds_.begin(), trackEnds_.begin() + rippedTracks_);
    return result;
}

std::string TFormCDRip::SafeFileName(const std::string& stem, const std::string& extension)
{
    std::string name;
    for (unsigned char c : stem)
        name += (c == '/' || c < 0x20 || c == 0x7f) ? '-' : static_cast<char>(c);
    // Leading dots would hide the file or name the current or parent folder.
    name.erase(0, name.find_first_not_of('.'));
    return CutOnCharacter(name, kMaxNameBytes - extension.size()) + extension;
}

std::string TFormCDRip::UniqueFilePath(const std::string& folder, const std::string& name,
                                       const std::vector<std::string>& taken)
{
    const size_t dot = name.rfind('.');
    // Split at the last dot, so the count goes before the extension: "x.mp3" taken becomes "x
    // (2).mp3", then "x (3).mp3".
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    auto used = [&taken](const std::string& path) {
        // A path counts as used when it is on disk or already in `taken`.
        return Exists(path) || std::find(taken.begin(), taken.end(), path) != taken.end();
    };
    std::string path = folder + "/" + name;
    for (int n = 2; used(path); ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        path = folder + "/" + CutOnCharacter(stem, kMaxNameBytes - extension.size() - suffix.size()) + suffix + extension;
    }
    return path;
}

std::string MakeDateTimeStamp()
{
    // Local time, in a form that sorts by time and holds no slash or colon, so it can name a
    // folder.
    return QDateTime::currentDateTime().toString("yyyy_MM_dd__hh_mm_ss").toStdString();
}
