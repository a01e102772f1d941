/*
 * Shows the mix held in app.mixdata as a playlist grid, with three bin strips under a scroll bar,
 * play and stop buttons, position and total-length labels, and pictures for triggers and editors.
 * The constructor builds the page in four steps, and their order matters: BuildEditorLinks needs
 * the pop-up and TriggerNone made by BuildPlaylistFrame, and the Transition and Transformation
 * pictures made by BuildControls. A click on the grid sets app.SelectedRow, and the trigger,
 * editor and reset actions all work on that row. Most edits are refused while app.WavProducer is
 * not stopped. Pictures dragged with the ui drag controller reach the page through
 * mixedit1DragDropClick when dropped on the grid, or through PlaylistBackDragDrop when dropped on
 * the background.
 */
#include "windows/page_Playlist.h"

#include "GraphControls/class_SkinPicture.h"
#include "model/class_FileLog.h"
#include "platform/trace/Trace.h"
#include "platform/ui/DragController.h"
#include "platform/ui/FittedText.h"
#include "platform/ui/MessageBox.h"
#include "windows/editor_controls.h"
#include "windows/form_Transformation.h"
#include "windows/form_Transition.h"
#include "windows/frame_mixedit.h"
#include "windows/frame_reposedit.h"
#include "windows/page_Pictures.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QString>

#include <algorithm>
#include <functional>

namespace {

// Passed to ui::BeginDrag as the drag threshold for every draggable picture on this page.
constexpr int kPictureDragThreshold = 4;

// One decimal and an "s": 75.3 gives "75.3s".
QString SecondsText(float seconds)
{
    return QString::asprintf("%.1fs", seconds);
}

// The labels are 20 px high and let mouse events through to whatever lies beneath them. Both sit
// over the time_display picture (Image12), whose click switches the time format.
QLabel* NewTimeLabel(QWidget* parent, int left, int top, int width, Qt::Alignment alignment)
{
    auto* label = new QLabel(parent);
    label->setGeometry(left, top, width, 20);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet("color: white; background: transparent; font-family: 'Trebuchet MS', 'DejaVu Sans';"
                         " font-weight: bold; font-size: 15px;");
    return label;
}

// A picture that can be dragged onto a playlist row; it takes only a drop of itself, and then
// does what `dropped` does.
void MakeDraggablePicture(TSkinPicture* picture, std::function<void(QWidget* source)> dropped = {})
{
    picture->OnMouseDown = [picture](QMouseEvent* press) { ui::BeginDrag(picture, *press, kPictureDragThreshold); };
    ui::SetDropTarget(picture, {[picture](QWidget* source, QPoint, ui::DragState, bool& accept) { accept = source == picture; },
                                [dropped](QWidget* source, QPoint) {
                                    // The trigger pictures pass no action, so a drop of one on
                                    // itself does nothing. Their drop on a row reaches
                                    // mixedit1DragDropClick instead.
                                    if (dropped)
                                        dropped(source);
                                }});
}

// Ends a drag of the picture (one not yet started included) and lets its events pass.
void EndPictureDrag(QWidget* picture, bool drop)
{
    // A drag started by another widget is left alone. The editor slots call this both before and
    // after their modal exec.
    if (ui::Dragging() && ui::DragSource() == picture)
        ui::EndDrag(drop);
    QCoreApplication::processEvents();
}

} // namespace

// Puts the form at the main window's left edge, 40 px above it, but never above the top of the
// screen's available area. Example: a window at y 20 on a screen whose area starts at 0 gives
// max(-20, 0) = 0. A window with no screen falls back to the primary screen.
void PlaceEditorForm(QWidget* form, const QWidget& mainWindow)
{
    // A main window near the top of the screen would push the editor's title strip, and with it
    // its Close button, off the screen.
    int top = mainWindow.y() - 40;
    if (const QScreen* screen = mainWindow.screen() ? mainWindow.screen() : QGuiApplication::primaryScreen())
        top = std::max(top, screen->availableGeometry().top());
    form->move(mainWindow.x(), top);
}

TPagePlaylist::TPagePlaylist(QWidget* parent, cSonorelApp& app) : QWidget(parent), app(app)
{
    BuildControls();
    BuildStrips();
    BuildPlaylistFrame();
    BuildEditorLinks();
}

void TPagePlaylist::BuildControls()
{
    // Each entry gives the member to fill, the skin picture name, and the left and top position in
    // the page.
    PlacePictures(this, {
                            {&PlaylistBack, "main_playlist", 0, 0, 16},
                            {&Play, "play", 560, 124, 18},
                            {&Stop, "stop", 656, 124, 17},
                            {&Image12, "time_display", 752, 124},
                            {&MouseWait, "mouse_trigger", 560, 206, 19},
                            {&KeyboardWait, "key_trigger", 756, 206, 20},
                            {&Transformation, "transformation", 560, 262, 25},
                            {&Transition, "transition", 756, 262, 26},
                            {&ToWav, "out_wav", 560, 344, 23},
                            {&Image30, "out_mp3", 756, 344, 22},
                            {&loadrepos, "import_bins", 492, 407, 13},
                            {&Image22, "playlist_add_bin", 492, 463},
                            {&Image18, "playlist_zone_editor", 560, 500},
                            {&Image11, "playlist_start_page", 756, 500},
                        });
    // Position is left-aligned and total length right-aligned, side by side over the time display.
    // ShowTimes fills both.
    lbPosition = NewTimeLabel(this, 760, 144, 86, Qt::AlignLeft);
    lbTotalLength = NewTimeLabel(this, 852, 144, 84, Qt::AlignRight);
    Play->OnClick = [this] { PlayClick(); };
    Stop->OnClick = [this] { StopClick(); };
    Image12->OnClick = [this] { Image12Click(); };
    MouseWait->OnDblClick = [this] { MouseWaitDblClick(); };
    KeyboardWait->OnDblClick = [this] { KeyboardWaitDblClick(); };
    // Only a start is set here: the drop of a trigger picture on a row is handled by
    // mixedit1DragDropClick through the playlist frame's DragDrop.
    MakeDraggablePicture(MouseWait);
    MakeDraggablePicture(KeyboardWait);
    // The page background takes every drop: a row's icon dropped there resets its parameter.
    ui::SetDropTarget(PlaylistBack, {[](QWidget*, QPoint, ui::DragState, bool& accept) { accept = true; },
                                     [this](QWidget* source, QPoint) { PlaylistBackDragDrop(source); }});
}

void TPagePlaylist::BuildStrips()
{
    // Left edges and widths of the three strips: the first strip is 105 px wide, the other two 99
    // px.
    const int stripLeft[3] = {171, 278, 379};
    const int stripWidth[3] = {105, 99, 99};
    // One pop-up is shared by all three strips. Its Edit item, like a double-click in a strip,
    // only emits ZoneEditorWanted.
    BinPopup = new QMenu(this);
    BinPopup->addAction("Edit", this, &TPagePlaylist::ZoneEditorWanted);
    for (int k = 0; k < 3; ++k) {
        ReposTitles[k] = new QLabel(this);
        ReposTitles[k]->setGeometry(stripLeft[k] + 1, 391, 95, 13);
        ReposTitles[k]->setStyleSheet("color: white; font-weight: bold; font-size: 10px; background: transparent;");
        TFrameReposEdit* strip = ReposEdits[k] = new TFrameReposEdit(this);
        strip->setGeometry(stripLeft[k], 407, stripWidth[k], 104);
        // Strips never show a vertical bar. Scrolling across bins is done by BinsScroll instead.
        strip->StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        SetHelpContext(strip->StringGrid1, 24);
        strip->StringGrid1->PopupMenu = BinPopup;
        strip->DoubleClick.OnClick = [this](QObject*) { emit ZoneEditorWanted(); };
        // On this page the strips only show and supply zones: the delete item is hidden with no
        // handler, and rows can't be reordered.
        strip->DeleteItem->setVisible(false);
        strip->OnDeleteItemClick = nullptr;
        strip->AllowReorder = false;
    }
    // Hidden until ShowBins finds more than three bins.
    BinsScroll = new QScrollBar(Qt::Horizontal, this);
    BinsScroll->setGeometry(171, 513, 307, 16);
    BinsScroll->hide();
    // Every change of position refills the three strips from app.Bins.
    connect(BinsScroll, &QScrollBar::valueChanged, this, [this] { BinsScrollChange(); });
}

void TPagePlaylist::BuildPlaylistFrame()
{
    PlaylistEdit = new TFramePlaylist(this);
    PlaylistEdit->setGeometry(171, 124, 372, 236);
    // The grid reads and edits app.mixdata directly. SetPlaylistRows sets this pointer again.
    PlaylistEdit->data = &app.mixdata;
    PlaylistEdit->Grid->setColumnWidth(0, 110);
    // Wide enough for "0m 16s" in the fallback font (DejaVu is wider than the designed one).
    PlaylistEdit->Grid->setColumnWidth(1, 46);
    PlaylistEdit->Grid->OnClick = [this] { PlaylistStringGridClick(); };
    PlaylistEdit->DragDrop.OnClick = [this](QObject* sender) { mixedit1DragDropClick(sender); };
    SetHelpContext(PlaylistEdit->Grid, 15);

    PlaylistPopup = new QMenu(this);
    Playfromthisposition1 = PlaylistPopup->addAction("Play from Here", this, &TPagePlaylist::Playfromthisposition1Click);
    PlaylistPopup->addSeparator();
    // The group makes the three trigger items exclusive, so checking one unchecks the others.
    // PlaylistPopupPopup sets which one is checked each time the menu opens.
    auto* triggers = new QActionGroup(PlaylistPopup);
    auto addTrigger = [&](const char* caption, void (TPagePlaylist::*handler)()) {
        QAction* item = PlaylistPopup->addAction(caption, this, handler);
        item->setCheckable(true);
        triggers->addAction(item);
        return item;
    };
    TriggerNone = addTrigger("No Trigger", &TPagePlaylist::TriggerNoneClick);
    TriggerMouse = addTrigger("Trigger by Mouse", &TPagePlaylist::TriggerMouseClick);
    TriggerKeyboard = addTrigger("Trigger by Keyboard", &TPagePlaylist::TriggerKeyboardClick);
    connect(PlaylistPopup, &QMenu::aboutToShow, this, &TPagePlaylist::PlaylistPopupPopup);
    PlaylistEdit->Grid->PopupMenu = PlaylistPopup;
}

void TPagePlaylist::BuildEditorLinks()
{
    // Each action is owned by the pop-up and added to the grid, so its shortcut works without the
    // menu being open. It is not put into the menu here; the menu positions are set below.
    auto item = [this](const char* caption, const QKeySequence& key, void (TPagePlaylist::*handler)()) {
        auto* action = new QAction(caption, PlaylistPopup);
        action->setShortcut(key);
        // The grid owns the pop-up: its keys act while the grid has the focus.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, handler);
        PlaylistEdit->Grid->addAction(action);
        return action;
    };
    // An empty key sequence: Edit Zone has no shortcut.
    EditZone = item("Edit Zone", {}, &TPagePlaylist::EditZoneWanted);
    EditTransformation2 = item("Edit Transformation", Qt::Key_F4, &TPagePlaylist::TransformationDblClick);
    EditTransformation1 = item("Edit Transition", Qt::Key_F5, &TPagePlaylist::TransitionDblClick);
    Delete1 = item("Remove", Qt::Key_Delete, &TPagePlaylist::Delete1Click);
    ClearPlaylist1 = item("Clear Playlist", {}, &TPagePlaylist::ClearPlaylist1Click);
    // Inserting before TriggerNone places the three editor items after "Play from Here" and its
    // separator. The resulting order is: play; editors; triggers; Remove and Clear Playlist, with
    // a separator between each group.
    PlaylistPopup->insertActions(TriggerNone, {EditZone, EditTransformation2, EditTransformation1});
    PlaylistPopup->insertSeparator(TriggerNone);
    PlaylistPopup->addSeparator();
    PlaylistPopup->addAction(Delete1);
    PlaylistPopup->addAction(ClearPlaylist1);

    // A double-click on the grid picks the editor from the part of the row under the mouse; see
    // PlaylistEditDoubleClickClick.
    PlaylistEdit->DoubleClick.OnClick = [this](QObject*) { PlaylistEditDoubleClickClick(); };
    Transition->OnDblClick = [this] { TransitionDblClick(); };
    Transformation->OnDblClick = [this] { TransformationDblClick(); };
    // Dropping either editor picture back onto itself opens its editor, through
    // EditorPictureDragDrop.
    for (TSkinPicture* picture : {Transition, Transformation})
        MakeDraggablePicture(picture, [this, picture](QWidget* source) { EditorPictureDragDrop(picture, source); });
}

void TPagePlaylist::ShowTimes()
{
    // When stopped, the position label is emptied, and only if it holds text, so a repeated call
    // sets nothing. While playing it shows MainTime, and in minutes-and-seconds mode 0.08 s is
    // taken off first. The total is always shown: 75.3 s reads "1m 15.3s" or "75.3s", depending on
    // app.TimeDisplayMode.
    if (app.WavProducer.Stopped != 0) {
        if (!lbPosition->text().isEmpty())
            lbPosition->clear();
    } else {
        const float time = app.WavProducer.MainTime;
        lbPosition->setText(app.TimeDisplayMode ? QString::fromStdString(FormatMinutesSeconds(time - 0.08f))
                                                : SecondsText(time));
    }
    const float total = app.mixdata.TotalLength();
    lbTotalLength->setText(app.TimeDisplayMode ? QString::fromStdString(FormatMinutesSeconds(total)) : SecondsText(total));
}

void TPagePlaylist::ShowBins()
{
    const int bins = app.Bins.Count();
    {
        // Blocking the bar's signals keeps setMaximum and setValue from each calling
        // BinsScrollChange while the range changes. The single explicit call below refills the
        // strips once.
        const QSignalBlocker quiet(BinsScroll);
        // The bar's maximum is its highest position: the last three bins fill the strips there.
        BinsScroll->setMaximum(bins > 3 ? bins - 3 : 0);
        BinsScroll->setPageStep(3);
        if (bins <= 3)
            BinsScroll->setValue(0);
    }
    BinsScroll->setVisible(bins > 3);
    BinsScrollChange();
}

void TPagePlaylist::DetachStrips()
{
    // Afterwards no strip holds a pointer to any bin.
    for (TFrameReposEdit* strip : ReposEdits)
        strip->AssignBin(nullptr);
}

// Puts back the default of the part of the row that was grabbed: volume 100, speed and pitch 0, no
// trigger, and overlap or fades off with their lengths set to 0. Any other dragPart leaves the row
// unchanged.
void ResetGrabbedParameter(cMixRow& row, int dragPart)
{
    ::MixParams& params = row.MixParams;
    switch (dragPart) {
    case TFramePlaylist::PartVolume: params.volume = 100; break;
    case TFramePlaylist::PartSpeed: params.speed = 0; break;
    case TFramePlaylist::PartPitch: params.pitch = 0; break;
    case TFramePlaylist::PartTime: row.trigger = ::TriggerNone; break;
    case TFramePlaylist::PartOverlap:
        row.overlap = false;
        row.overlaplen = 0;
        break;
    case TFramePlaylist::PartFadeIn:
        params.fadein = false;
        params.fadeinlength = 0;
        break;
    case TFramePlaylist::PartFadeOut:
        params.fadeout = false;
        params.fadeoutlength = 0;
        break;
    default: break; // a whole row, or nothing grabbed
    }
}

std::string FormatMinutesSeconds(float seconds)
{
    // The cast truncates toward zero: 75.3 gives minutes 1 and 75.3 - 60 = 15.3, so the text is
    // "1m 15.3s".
    const int minutes = static_cast<int>(seconds / 60);
    return QString::asprintf("%dm %.1fs", minutes, seconds - 60.0f * minutes).toStdString();
}

void TPagePlaylist::PlayClick()
{
    LogToFile("Playlist Play", true, true);
    Playfromthisposition1Click();
}

void TPagePlaylist::Playfromthisposition1Click()
{
    // Playback starts at the start time of the grid's current row. A lost output is reopened
    // before the needle is set.
    const float pos = app.mixdata.RowStart(PlaylistCurrentRow());
    app.ReopenLostOutput();
    trace("snl.play(pos)");
    app.WavProducer.SetNeedlePos(app.mixdata, pos, true, -1);
    app.Playing = 1;
    // Focus goes back to the grid so that its widget-context shortcuts (F4, F5, Delete) act.
    FocusPlaylist();
}

void TPagePlaylist::StopClick()
{
    LogToFile("Playlist Stop", true, true);
    StopPreview();
}

void TPagePlaylist::UpdateSoundingRow()
{
    // Only a change of the highlighted row repaints anything. Example: playback moving from row 2
    // to row 3 repaints rows 2 and 3 and sets the highlight to 3. Stopping, or no playing row,
    // repaints the old row and sets the highlight to -1.
    const int playing = app.WavProducer.PlayingRowIndex;
    const int highlighted = PlaylistHighlightRow();
    if (!app.WavProducer.Stopped && playing != -1) {
        if (playing == highlighted)
            return;
        if (highlighted != -1)
            RefreshPlaylistRow(highlighted);
        SetPlaylistHighlightRow(playing);
        RefreshPlaylistRow(playing);
    } else if (highlighted != -1) {
        RefreshPlaylistRow(highlighted);
        SetPlaylistHighlightRow(-1);
    }
}

void TPagePlaylist::Image12Click()
{
    // Switches between seconds and minutes-and-seconds. ShowTimes reads the flag on its next call.
    app.TimeDisplayMode = !app.TimeDisplayMode;
}

// Nothing happens when no row is selected. Both the row and the one before it are repainted.
void TPagePlaylist::SetSelectedRowTrigger(int trigger)
{
    cMixRow* row = app.mixdata.Get(app.SelectedRow);
    if (!row)
        return;
    row->trigger = trigger;
    RefreshPlaylistRow(app.SelectedRow);
    RefreshPlaylistRow(app.SelectedRow - 1);
}

void TPagePlaylist::TriggerNoneClick()
{
    SetSelectedRowTrigger(::TriggerNone);
}

void TPagePlaylist::TriggerMouseClick()
{
    SetSelectedRowTrigger(::TriggerMouse);
}

void TPagePlaylist::TriggerKeyboardClick()
{
    SetSelectedRowTrigger(TriggerKey);
}

void TPagePlaylist::ToggleSelectedRowTrigger(int trigger)
{
    cMixRow* row = app.mixdata.Get(app.SelectedRow);
    if (!row)
        return;
    // The same trigger again clears it, and a different one replaces it. Example: double-clicking
    // the mouse picture on a mouse-triggered row sets TriggerNone; on a keyboard-triggered row it
    // sets TriggerMouse.
    row->trigger = row->trigger == trigger ? ::TriggerNone : trigger;
    RefreshPlaylistRow(PlaylistCurrentRow());
}

void TPagePlaylist::MouseWaitDblClick()
{
    ToggleSelectedRowTrigger(::TriggerMouse);
}

void TPagePlaylist::KeyboardWaitDblClick()
{
    ToggleSelectedRowTrigger(TriggerKey);
}

void TPagePlaylist::PlaylistEditDoubleClickClick()
{
    // Overlap opens the transition editor. Volume, speed, pitch and the fades open the
    // transformation editor. Any other part, or the whole row, emits EditZoneWanted.
    switch (PlaylistEdit->DragPart) {
    case TFramePlaylist::PartOverlap:
        TransitionDblClick();
        break;
    case TFramePlaylist::PartVolume:
    case TFramePlaylist::PartSpeed:
    case TFramePlaylist::PartPitch:
    case TFramePlaylist::PartFadeIn:
    case TFramePlaylist::PartFadeOut:
        TransformationDblClick();
        break;
    default:
        emit EditZoneWanted();
    }
}

void TPagePlaylist::EditorPictureDragDrop(TSkinPicture* picture, QWidget* source)
{
    // While playing, the refusal message is shown before the source is checked, so it appears for
    // any drop on an editor picture.
    if (!app.WavProducer.Stopped) {
        ui::ShowMessage("Can't do it while playing.");
        return;
    }
    if (source != picture)
        return;
    if (picture == Transition)
        TransitionDblClick();
    else
        TransformationDblClick();
}

void TPagePlaylist::TransitionDblClick()
{
    // Needs a valid selected row. The editor itself opens only when a row follows the selected
    // one, but AfterTransitionEdited runs in both cases.
    if (app.SelectedRow >= app.mixdata.Count() || app.SelectedRow < 0)
        return;
    // A drag started by the double-click on the picture is ended (not dropped) before the modal
    // editor opens and again after it closes.
    EndPictureDrag(Transition, false);
    if (app.SelectedRow < app.mixdata.Count() - 1) {
        LogToFile("Transition editor", true, true);
        PlaceEditorForm(FormTransition, *window());
        FormTransition->Prepare();
        FormTransition->exec();
    }
    EndPictureDrag(Transition, false);
    AfterTransitionEdited();
}

void TPagePlaylist::AfterTransitionEdited()
{
    // A row that the one before overlaps starts inside it: it can't wait for a trigger.
    const cMixRow* row = app.mixdata.Get(app.SelectedRow);
    // Example: after row 2 is set to overlap, row 3's trigger becomes TriggerNone and row 3 is
    // repainted.
    if (cMixRow* next = app.mixdata.Get(app.SelectedRow + 1); row && next && row->overlap) {
        next->trigger = ::TriggerNone;
        RefreshPlaylistRow(app.SelectedRow + 1);
    }
}

void TPagePlaylist::TransformationDblClick()
{
    if (app.SelectedRow >= app.mixdata.Count() || app.SelectedRow < 0)
        return;
    EndPictureDrag(Transformation, true);
    LogToFile("Transformation editor", true, true);
    PlaceEditorForm(FormTransformation, *window());
    FormTransformation->Prepare();
    FormTransformation->exec();
    EndPictureDrag(Transformation, true);
}

void TPagePlaylist::Delete1Click()
{
    if (app.SelectedRow >= app.mixdata.Count() || app.SelectedRow < 0)
        return;
    // The range check uses app.SelectedRow, but the row deleted is the grid's current row, which
    // is checked again on its own.
    if (app.Playing) {
        ui::ShowMessage("Can't delete while playing.");
        return;
    }
    const int index = PlaylistCurrentRow();
    if (index >= 0 && index < app.mixdata.Count())
        app.mixdata.Delete(index);
    // The grid is shrunk by one row but kept at one row or more: an empty playlist still shows one
    // blank row, as in SetPlaylistRows.
    if (PlaylistEdit->Grid->rowCount() > 1)
        PlaylistEdit->Grid->setRowCount(PlaylistEdit->Grid->rowCount() - 1);
    PlaylistEdit->Grid->viewport()->update();
}

void TPagePlaylist::ClearPlaylist1Click()
{
    if (!app.WavProducer.Stopped) {
        ui::ShowMessage("Can't do it while playing.");
        return;
    }
    // The grid keeps one blank row, as for any empty playlist.
    app.mixdata.Clear();
    PlaylistEdit->Grid->setRowCount(1);
    PlaylistEdit->Grid->viewport()->update();
}

void TPagePlaylist::PlaylistPopupPopup()
{
    const cMixRow* row = app.mixdata.Get(app.SelectedRow);
    // No selected row, or a trigger other than mouse or keyboard, checks No Trigger.
    const int trigger = row ? row->trigger : ::TriggerNone;
    TriggerNone->setChecked(trigger != ::TriggerMouse && trigger != TriggerKey);
    TriggerMouse->setChecked(trigger == ::TriggerMouse);
    TriggerKeyboard->setChecked(trigger == TriggerKey);
}

// A zone dropped on the playlist becomes a row there; a trigger picture dropped on a row gives
// that row the trigger (a row that waits for a trigger never overlaps the row before it); an
// editor picture opens its editor for the row.
void TPagePlaylist::mixedit1DragDropClick(QObject* sender)
{
    // The sound thread reads the rows while the mix plays: no drop may change them then.
    if (!app.WavProducer.Stopped) {
        ui::ShowMessage("Can't drag and drop while playing.");
        return;
    }
    auto* source = qobject_cast<QWidget*>(sender);
    // A drag from inside a bin strip brings the zone at that strip's current row. DropRow -1
    // appends the zone; any other value inserts it.
    if (auto* bin = source ? qobject_cast<TFrameReposEdit*>(source->parentWidget()) : nullptr) {
        const cBinItem* item = bin->data ? bin->data->Items.Get(bin->StringGrid1->Row()) : nullptr;
        if (item && PlaylistEdit->DropRow == -1)
            PlaylistEdit->AddRow(*item);
        else if (item)
            PlaylistEdit->InsertRow(*item);
    }
    // With an empty playlist there is no row for a trigger or an editor to act on.
    if (app.mixdata.Count() == 0)
        return;
    if (sender == MouseWait || sender == KeyboardWait) {
        if (cMixRow* row = app.mixdata.Get(app.SelectedRow)) {
            // The trigger goes to app.SelectedRow, and the row before it loses its overlap, which
            // keeps the rule that a waiting row never starts inside the previous one.
            row->trigger = sender == MouseWait ? ::TriggerMouse : TriggerKey;
            RefreshPlaylistRow(PlaylistCurrentRow());
            if (cMixRow* previous = app.mixdata.Get(app.SelectedRow - 1)) {
                previous->overlap = false;
                previous->overlaplen = 0;
                RefreshPlaylistRow(app.SelectedRow - 1);
            }
        }
    }
    if (sender == Transition)
        TransitionDblClick();
    if (sender == Transformation)
        TransformationDblClick();
}

void TPagePlaylist::PlaylistBackDragDrop(QWidget* source)
{
    if (!app.WavProducer.Stopped) {
        ui::ShowMessage("Can't modify playlist while playing.");
        return;
    }
    // Only a drag from the playlist grid counts: the part grabbed there is reset by
    // ResetGrabbedParameter.
    if (source != PlaylistEdit->Grid)
        return;
    cMixRow* row = app.mixdata.Get(app.SelectedRow);
    if (!row)
        return;
    ResetGrabbedParameter(*row, PlaylistEdit->DragPart);
    RefreshPlaylistRow(PlaylistCurrentRow());
}

int TPagePlaylist::PlaylistCurrentRow() const
{
    return PlaylistEdit->Grid->Row();
}

void TPagePlaylist::RefreshPlaylistRow(int row)
{
    PlaylistEdit->RefreshRow(row);
}

int TPagePlaylist::PlaylistHighlightRow() const
{
    return PlaylistEdit->HighlightRow;
}

void TPagePlaylist::SetPlaylistHighlightRow(int row)
{
    PlaylistEdit->HighlightRow = row;
}

void TPagePlaylist::SetPlaylistRows()
{
    PlaylistEdit->data = &app.mixdata;
    // At least one row, so an empty playlist still shows a blank row.
    PlaylistEdit->Grid->setRowCount(std::max(app.mixdata.Count(), 1));
    PlaylistEdit->Grid->viewport()->update();
}

void TPagePlaylist::FocusPlaylist()
{
    PlaylistEdit->Grid->setFocus();
}

void TPagePlaylist::PlaylistStringGridClick()
{
    const int row = PlaylistCurrentRow();
    // A click on the blank row of an empty playlist, or outside the rows, leaves app.SelectedRow
    // as it was.
    if (app.mixdata.Get(row))
        app.SelectedRow = row;
}

void TPagePlaylist::BinsScrollChange()
{
    // The strips show bins first..first+2. A missing bin hides both its strip and its title.
    // Example: 4 bins at position 1 show bins 1, 2 and 3.
    const int first = BinsScroll->value();
    for (int k = 0; k < 3; ++k) {
        cBin* bin = app.Bins.Get(first + k);
        ReposTitles[k]->setVisible(bin != nullptr);
        ReposEdits[k]->setVisible(bin != nullptr);
        if (bin)
            ui::ShowFittedTitle(ReposTitles[k], QString::fromStdString(bin->title));
        // A hidden strip keeps no bin that may go meanwhile.
        ReposEdits[k]->AssignBin(bin);
    }
}

// Scrolls the strips as little as needed to show the current bin, and focuses its strip.
void TPagePlaylist::FocusStripOfCurrentBin()
{
    const int current = app.SelectedBin;
    if (!app.Bins.Get(current))
        return;
    const int position = BinsScroll->value();
    // The position moves only as far as needed to bring current into one of the three strips.
    // Example: position 0 with current 5 gives clamp(0, 3, 5) = 3, so the strips show bins 3 to 5.
    // Position 4 with current 2 gives 2.
    const int wanted = std::clamp(position, current - 2, current);
    if (wanted != position)
        BinsScroll->setValue(wanted); // refills the strips
    // The strip is worked out from the bar's actual value, because setValue is held to the bar's
    // range. It is then checked to be 0..2 and not hidden.
    const int strip = current - BinsScroll->value();
    if (strip >= 0 && strip < 3 && !ReposEdits[strip]->isHidden())
        ReposEdits[strip]->StringGrid1->setFocus();
}

