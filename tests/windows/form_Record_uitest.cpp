// The record wizard with the manual sound input, the real `lame` and the message recorder: the
// numbered files, start / stop / done / cancel, closing while recording, the device list and the
// meter, and a missing encoder or device.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>

#include "windows/form_Record.h"
#include "model/class_Folders.h"
#include "platform/sound/SoundRecord.h"
#include "platform/ui/MessageBox.h"
#include "support/audio_fixtures.h"
#include "support/file_size_limit.h"
#include "platform/sound/sound_test_util.h"

using namespace sonorel_test;
namespace fs = std::filesystem;

namespace {

// Sample rate for every tone pushed and for turning decoded sample counts back into seconds.
constexpr int kRate = 44100;

// Makes a stereo 440 Hz tone at kRate; the samples are interleaved, so one second gives 88200
// values.
std::vector<int16_t> Tone(double seconds, double amplitude = 0.5)
{
    return MakeTone(440, {kRate, 2, seconds}, amplitude);
}

// Opens the file as a decode-only stream and reads all of it; a file that can't be opened gives an
// empty vector, so the length checks fail instead of crashing.
std::vector<int16_t> Decode(const std::string& path)
{
    const BassHandle stream = BASS_StreamCreateFile(path, BASS_STREAM_DECODE);
    if (!stream)
        return {};
    std::vector<int16_t> all = sound_test::DecodeAll(stream);
    BASS_StreamFree(stream);
    return all;
}

// Each sample is two bytes, so the byte count is twice the vector size; the ASSERT only leaves
// Push, not the calling test, when the manual input takes fewer bytes.
void Push(const std::vector<int16_t>& samples)
{
    ASSERT_EQ(BASS_ManualInputPush(samples.data(), uint32_t(samples.size() * 2)), samples.size() * 2);
}

class RecordWizardTest : public testing::Test {
protected:
    // The record folder is emptied and manual input is switched on before the form is built, so
    // each test starts with no numbered files and with the pushed input in place.
    void SetUp() override
    {
        // The tests empty the record folder, which lies in the test program's own fresh home.
        BASS_ManualInputEnable(true);
        folder = GetRecordFolder();
        for (const auto& entry : fs::directory_iterator(folder))
            fs::remove_all(entry.path());
        form = std::make_unique<TFormRecord>();
    }
    // The form goes first, then capture is freed; input and refusal are reset so the next test's
    // device opens again.
    void TearDown() override
    {
        form.reset();
        BASS_RecordFree();
        BASS_ManualInputEnable(false);
        BASS_ManualInputRefuse(false);
    }
    std::string Path(const std::string& name) const { return folder + "/" + name; }
    std::string Edit1() const { return form->Edit1->text().toStdString(); }

    // Starts a recording; `during` runs inside the encoder's loop, as the user's clicks do.
    void Record(std::function<void()> during)
    {
        // The zero-delay timer is queued before the click because Button4Click returns only once
        // the recording has ended; the timer fires from the event loop that runs during the
        // recording.
        QTimer::singleShot(0, form.get(), during);
        form->Button4Click();
    }
    // Pushes the samples, then, once the encoder has pulled them all, runs `then`.
    void RecordThen(const std::vector<int16_t>& samples, std::function<void()> then)
    {
        // samples and then are captured by value, since the lambda runs after RecordThen has
        // returned.
        Record([this, samples, then] {
            Push(samples);
            WhenDrained(then);
        });
    }
    // Feeds `seconds` of tone in two-second steps, each once the encoder has pulled the last, for as
    // long as the recording runs; when all is fed and pulled, stops it.
    void FeedWhileRecording(double seconds)
    {
        // A recording that ended on its own, such as at a full disk, stops the feeding without a
        // Stop click.
        if (!form->IsRecording())
            return;
        // A non-zero Recorded() means sound already pushed has not yet been pulled by the encoder;
        // the method polls again every 10 ms until it has.
        if (form->RecorderNode1.Recorded() > 0) {
            QTimer::singleShot(10, form.get(), [this, seconds] { FeedWhileRecording(seconds); });
            return;
        }
        // Only when everything is fed and pulled is Stop clicked, so no pushed sound is lost.
        if (seconds <= 0) {
            form->stopClick();
            return;
        }
        // With 12.0 this pushes 2 s six times (at 12, 10, 8, 6, 4 and 2 remaining), then 0 remains
        // and the recording stops; 3.0 would push 2 s and then 1 s.
        Push(Tone(std::min(2.0, seconds)));
        // The next step waits in the event loop, where the drain check above holds it back until
        // this push is pulled.
        QTimer::singleShot(0, form.get(), [this, seconds] { FeedWhileRecording(seconds - 2.0); });
    }
    // Polls every 10 ms without limit, so an encoder that never pulls the sound hangs the test
    // rather than failing it.
    void WhenDrained(std::function<void()> then)
    {
        if (form->RecorderNode1.Recorded() == 0)
            then();
        else
            QTimer::singleShot(10, form.get(), [this, then] { WhenDrained(then); });
    }

    // The tests read the texts of the shown messages from here through Texts() and reset them with
    // Clear().
    ui::MessageRecorder messages;
    std::string folder;
    std::unique_ptr<TFormRecord> form;
};

// Files that already exist take their numbers, gaps are filled first, and a folder with the name
// counts as taken too.
TEST_F(RecordWizardTest, RecordFileNamesTakeTheFirstFreeNumber)
{
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> folders;
        std::string next;
    };
    // E.g. with only "Record 2.mp3" present, number 1 is free, so "Record 1.mp3" is chosen.
    for (const Case& c : {Case{{}, {}, "Record 1.mp3"}, Case{{"Record 1.mp3", "Record 2.mp3"}, {}, "Record 3.mp3"},
                          Case{{"Record 2.mp3"}, {}, "Record 1.mp3"},
                          Case{{"Record 1.mp3", "Record 2.mp3"}, {"Record 3.mp3"}, "Record 4.mp3"}}) {
        SCOPED_TRACE(c.next);
        // The folder is emptied for each case, so the cases don't see each other's files.
        for (const auto& entry : fs::directory_iterator(folder))
            fs::remove_all(entry.path());
        for (const std::string& name : c.files)
            WriteBytes(Path(name), "x");
        for (const std::string& name : c.folders)
            fs::create_directory(Path(name));
        EXPECT_EQ(TFormRecord::MakeRecordFileName(), c.next);
    }
}

TEST_F(RecordWizardTest, RecordedToneDecodesToTheCapturedLengthAtItsPitch)
{
    WriteBytes(Path("Record 1.mp3"), "x");
    WriteBytes(Path("Record 2.mp3"), "x");
    form->show();
    // Capture is already running after show, before Start is clicked.
    ASSERT_TRUE(form->RecorderNode1.Active());
    RecordThen(Tone(1.0), [this] {
        EXPECT_TRUE(form->Recording->isVisible());
        // The timer handler is called directly to refresh the label; one second of tone shows as
        // "1.00 sec".
        form->Timer1Timer();
        EXPECT_EQ(form->Label1->text(), "1.00 sec");
        // Done is clicked from inside the recording loop, as a user's click would be.
        form->Image3Click();
    });
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), 1);
    // Numbers 1 and 2 are taken, so the recording gets 3.
    EXPECT_EQ(Edit1(), Path("Record 3.mp3"));
    const std::vector<int16_t> decoded = Decode(Path("Record 3.mp3"));
    // Two interleaved channels, so size / 2 is the frame count; 1 s is 44100 frames, and 1152 is
    // one MP3 frame of slack.
    EXPECT_NEAR(double(decoded.size()) / 2, kRate, 1152) << "within one MP3 frame";
    EXPECT_NEAR(sound_test::MeasureFrequency(decoded, 2, kRate, 2000), 440.0, 1.0);
    EXPECT_FALSE(form->RecorderNode1.Active()) << "closing ends capture";
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(RecordWizardTest, StartingAgainReplacesTheRecordingOfThisWindow)
{
    form->show();
    RecordThen(Tone(0.5), [this] { form->stopClick(); });
    // The second start below deletes this file before it picks a name.
    ASSERT_EQ(Edit1(), Path("Record 1.mp3"));
    ASSERT_TRUE(fs::exists(Path("Record 1.mp3")));
    RecordThen(Tone(1.0), [this] { form->stopClick(); });
    // With number 1 free again, the new recording takes the same name.
    EXPECT_EQ(Edit1(), Path("Record 1.mp3")) << "the first file was deleted, so its number is free again";
    EXPECT_EQ(FileNames(folder), std::vector<std::string>{"Record 1.mp3"});
    EXPECT_NEAR(double(Decode(Path("Record 1.mp3")).size()) / 2, kRate, 1152) << "the second recording";
}

TEST_F(RecordWizardTest, DoneWithoutRecordingHandsOverNoFile)
{
    form->show();
    form->Image3Click();
    EXPECT_EQ(form->result(), 1);
    EXPECT_EQ(Edit1(), "");
    EXPECT_TRUE(FileNames(folder).empty());

    // Started, but done before any sound came in: a file without sound is no recording.
    form->show();
    // Done comes before any sound is pushed.
    Record([this] { form->Image3Click(); });
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), 1);
    EXPECT_EQ(Edit1(), "");
    EXPECT_TRUE(FileNames(folder).empty());
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(RecordWizardTest, CancelDeletesTheRecording)
{
    form->show();
    RecordThen(Tone(0.3), [this] { form->stopClick(); });
    ASSERT_TRUE(fs::exists(Path("Record 1.mp3")));
    // Cancel gives result 2, and Done gives 1.
    form->Image2Click();
    EXPECT_EQ(form->result(), 2);
    EXPECT_TRUE(FileNames(folder).empty());

    // Cancelled while recording: the window closes once the encoder has ended, and nothing stays.
    form->show();
    RecordThen(Tone(0.3), [this] {
        form->Image2Click();
        // The window stays open until the recording loop that called this lambda has returned.
        EXPECT_TRUE(form->isVisible()) << "not before the encoder's loop has ended";
    });
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), 2);
    EXPECT_TRUE(FileNames(folder).empty());
}

TEST_F(RecordWizardTest, StartDuringARecordingIsIgnored)
{
    form->show();
    int starts = 0;
    RecordThen(Tone(0.5), [this, &starts] {
        form->Button4Click(); // returns at once instead of nesting a second run
        ++starts;
        form->stopClick();
    });
    // The counter shows that the lambda ran once and that the nested click did not start a second
    // recording.
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(FileNames(folder), std::vector<std::string>{"Record 1.mp3"});
    // 0.5 s is 22050 frames, so the ignored second start added nothing.
    EXPECT_NEAR(double(Decode(Path("Record 1.mp3")).size()) / 2, kRate / 2, 1152);
}

TEST_F(RecordWizardTest, ClosingWhileRecordingCompletesTheFile)
{
    form->show();
    RecordThen(Tone(0.5), [this] {
        form->close();
        // Close is held back while the encoder loop runs; the window hides once the loop has
        // ended.
        EXPECT_TRUE(form->isVisible());
    });
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->RecorderNode1.Active());
    // Capture ends too, not only the recording.
    EXPECT_FALSE(BASS_RecordGetInfo().running) << "capture ended after the recording stopped";
    EXPECT_NEAR(double(Decode(Path("Record 1.mp3")).size()) / 2, kRate / 2, 1152);
}

TEST_F(RecordWizardTest, UnpluggedDeviceEndsTheRecordingAndKeepsWhatWasCaptured)
{
    form->show();
    RecordThen(Tone(0.5), [this] {
        // Cuts the manual device off in the middle of the recording.
        BASS_ManualInputUnplug();
        form->Timer1Timer(); // the window's timer finds capture ended: the recording ends as at Stop
        EXPECT_EQ(form->AudioMeter1->Position(), 0.0f) << "the meter drops";
    });
    EXPECT_FALSE(form->IsRecording());
    EXPECT_FALSE(form->Recording->isVisible());
    EXPECT_EQ(Edit1(), Path("Record 1.mp3")) << "kept and offered as after Stop";
    EXPECT_NEAR(double(Decode(Path("Record 1.mp3")).size()) / 2, kRate / 2, 1152);
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts()[0], "The recording device stopped delivering sound: the recording ends here.\r\n"
                                   "What was recorded is kept.");
    // After the unplug, Start finds no capture and shows the same cause again.
    form->Button4Click();
    ASSERT_EQ(messages.Texts().size(), 2u) << "start without capture says so";
    EXPECT_NE(messages.Texts()[1].find("stopped delivering"), std::string::npos);
}

TEST_F(RecordWizardTest, DeviceListAndChangeRestartCaptureWithTheMeterAtZero)
{
    form->show();
    ASSERT_GE(form->ComboBox1->count(), 2);
    EXPECT_EQ(form->ComboBox1->itemText(0), "Default Device");
    Push(Tone(0.1, 1.0));
    // Pushing alone doesn't move the meter; only the timer handler updates it.
    EXPECT_EQ(form->AudioMeter1->Position(), 0.0f) << "the recording thread never touches the meter";
    form->Timer1Timer();
    // A full-amplitude tone reads as almost 1.
    EXPECT_GT(form->AudioMeter1->Position(), 0.99f);
    form->ComboBox1->setCurrentIndex(form->ComboBox1->count() - 1);
    form->ComboBox1Change();
    EXPECT_EQ(form->AudioMeter1->Position(), 0.0f);
    // Entry 0 is "Default Device", so combo index n selects device n - 1; the last entry, count -
    // 1, opens device count - 2.
    EXPECT_EQ(BASS_RecordGetInfo().device, form->ComboBox1->count() - 2);
    EXPECT_TRUE(BASS_RecordGetInfo().running);
    Push(Tone(0.1, 0.5));
    form->Timer1Timer();
    // After the restart, a tone at half amplitude reads about 0.5.
    EXPECT_NEAR(form->AudioMeter1->Position(), 0.5f, 0.01f);
}

TEST_F(RecordWizardTest, FailuresAreShownAndLeaveNoFile)
{
    // No encoder program.
    form->show();
    // PATH is pointed at the fixture folder, so the encoder program is not found, and it is
    // restored right after the attempt.
    const std::string savedPath = getenv("PATH");
    setenv("PATH", FixtureFolder().c_str(), 1);
    Record([] {});
    setenv("PATH", savedPath.c_str(), 1);
    ASSERT_EQ(messages.Texts().size(), 1u);
    // rfind with start 0 returns 0 only when the text begins with the given words.
    EXPECT_EQ(messages.Texts()[0].rfind("Can't start MP3 encoder.", 0), 0u);
    EXPECT_EQ(Edit1(), "");
    EXPECT_FALSE(form->Recording->isVisible());
    EXPECT_TRUE(FileNames(folder).empty());

    // A disk full before lame wrote any sound: there is nothing to keep.
    messages.Clear();
    {
        // The size limit lasts only to the closing brace; 1000 bytes is too little to hold any
        // sound.
        FileSizeLimit limit(1000);
        RecordThen(Tone(2.0), [this] { form->stopClick(); });
    }
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts()[0].rfind("MP3 encoding failed.", 0), 0u) << messages.Texts()[0];
    EXPECT_EQ(Edit1(), "");
    EXPECT_TRUE(FileNames(folder).empty());

    // A record folder that can't be written into (here: a file stands where the folder should).
    messages.Clear();
    fs::remove_all(folder);
    // A plain file takes the folder's place, so no MP3 file can be created there.
    WriteBytes(folder, "not a folder");
    Record([] {});
    fs::remove(folder);
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts()[0].rfind("Can't start MP3 encoder.", 0), 0u) << messages.Texts()[0];
    EXPECT_EQ(Edit1(), "");
    // The folder is taken afresh, since the plain file standing in its place was removed.
    folder = GetRecordFolder();
    EXPECT_TRUE(FileNames(folder).empty());

    // A device that refuses to open.
    messages.Clear();
    form->close();
    // Refusal is set between close and show, because the device is opened on show.
    BASS_ManualInputRefuse(true);
    form->show();
    EXPECT_FALSE(form->RecorderNode1.Active());
    form->Button4Click();
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_NE(messages.Texts()[0].find("can't be opened"), std::string::npos);
    EXPECT_FALSE(form->Recording->isVisible());
    EXPECT_TRUE(FileNames(folder).empty());
}

// The disk fills part way through: the sound lame wrote before is kept, cut back to whole frames,
// the user is told, and done hands it over as the recording.
TEST_F(RecordWizardTest, FullDiskKeepsTheSoundWrittenBeforeAndHandsItOver)
{
    // 256 kbit/s is 32000 bytes a second, so 200000 bytes hold about 6.25 s.
    constexpr uint64_t kLimit = 200000; // about 6 s of 256 kbit/s MP3
    form->show();
    {
        FileSizeLimit limit(kLimit);
        Record([this] { FeedWhileRecording(12.0); });
    }
    const std::string path = Path("Record 1.mp3");
    EXPECT_EQ(Edit1(), path);
    ASSERT_TRUE(fs::exists(path));
    // One 256 kbit/s frame at 44.1 kHz is 144 × 256000 / 44100 ≈ 836 bytes, so the file ends at
    // most two frames short of the limit.
    EXPECT_GT(fs::file_size(path), kLimit - 2 * 836) << "no more than the frame lame could not finish is lost";
    EXPECT_EQ(DecoderComplaints(path), "");
    // Decoded values over two channels and kRate give the seconds kept.
    const double kept = double(Decode(path).size()) / 2 / kRate;
    EXPECT_GT(kept, 5.5);
    EXPECT_LT(kept, 6.5);

    ASSERT_EQ(messages.Texts().size(), 1u);
    const std::string message = messages.Texts()[0];
    const std::string shownLength = form->Label1->text().toStdString();
    EXPECT_EQ(message.rfind("The recording stopped early: the MP3 file could not be written any further.\r\n"
                            "The first " + shownLength + " are kept and become the recording.\r\n\r\n"
                            "MP3 encoding failed.\r\nFile name: " + path + "\r\n", 0), 0u) << message;
    // The label shows the seconds kept in the file, not the 12 s that were fed.
    EXPECT_NEAR(std::stod(shownLength), kept, 0.1) << "the window shows the length kept, not the length captured";
    EXPECT_TRUE(form->CutShort->isVisible());
    EXPECT_FALSE(form->Recording->isVisible());
    // A later timer tick does not overwrite the shortened length.
    form->Timer1Timer();
    EXPECT_EQ(form->Label1->text().toStdString(), shownLength) << "and goes on showing it";
    // The picture is saved only when the variable is set.
    if (const char* dir = getenv("SONOREL_SCREENSHOT_DIR"))
        form->grab().save(QString(dir) + "/record_window_cut_short.png");

    form->Image3Click();
    EXPECT_EQ(form->result(), 1);
    EXPECT_EQ(Edit1(), path) << "handed over as the recording";
    // Showing again starts a new session, which hides the cut-short notice.
    form->show();
    EXPECT_FALSE(form->CutShort->isVisible()) << "a new session starts clean";
}

// Under xvfb-run with SONOREL_SCREENSHOT_DIR set, the window with a live meter is saved to look at.
TEST_F(RecordWizardTest, PictureWithALiveMeter)
{
    form->show();
    // Pushes a short quiet tone so the meter has a level to show.
    Push(Tone(0.1, 0.3));
    form->Timer1Timer();
    form->Recording->show();
    const QImage picture = form->grab().toImage();
    // The window's size is checked, so a picture of the wrong size fails the test.
    EXPECT_EQ(picture.size(), QSize(445, 200));
    if (const char* dir = getenv("SONOREL_SCREENSHOT_DIR"))
        picture.save(QString(dir) + "/record_window.png");
}

} // namespace
