#include "platform/sdl_sound.h"
#include "track/tone.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <SDL.h>

#include <algorithm>
#include <csignal>
#include <cstring>

using namespace korvalo;

namespace {

// What SDL's disk driver wrote: raw signed 16-bit samples, silence included.
QList<int16_t> samplesIn(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QList<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.constData(), static_cast<std::size_t>(samples.size()) * 2);
    return samples;
}

qsizetype soundingSamples(const QList<int16_t>& samples)
{
    return std::count_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; });
}

bool contains(const QList<int16_t>& haystack, const QList<int16_t>& needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

}  // namespace

// The cues through SDL's own audio layer, written to a file by its disk driver, in real time.
class TestSdlSound : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        qputenv("SDL_AUDIODRIVER", "disk");
    }

    // Each cue reaches the device sample for sample, as generated.
    void cuesAreProduced()
    {
        const QString path = open("cues.raw");
        {
            SdlSound sound;
            QVERIFY(sound.isAvailable());
            sound.play(SoundCue::Charge);
            QTRY_COMPARE_WITH_TIMEOUT(sound.pendingSamples(), 0, 10000);
            // The device's last buffer reaches the file.
            QTest::qWait(100);
            sound.play(SoundCue::Finish);
            QTRY_COMPARE_WITH_TIMEOUT(sound.pendingSamples(), 0, 10000);
            QTest::qWait(100);
        }
        const QList<int16_t> written = samplesIn(path);
        QVERIFY(contains(written, cueSamples(SoundCue::Charge, SdlSound::kSampleRate)));
        QVERIFY(contains(written, cueSamples(SoundCue::Finish, SdlSound::kSampleRate)));
    }

    // Muted, no cue sounds; muting cuts short a cue that is sounding; unmuted, cues sound again.
    void muteStopsCues()
    {
        const QList<int16_t> chime = cueSamples(SoundCue::Finish, SdlSound::kSampleRate);
        const QString silentPath = open("muted.raw");
        {
            SdlSound sound;
            sound.setMuted(true);
            QVERIFY(sound.isMuted());
            sound.play(SoundCue::Charge);
            sound.play(SoundCue::Finish);
            QTest::qWait(400);
        }
        const QList<int16_t> silent = samplesIn(silentPath);
        QVERIFY(silent.size() > SdlSound::kSampleRate / 10);
        QCOMPARE(soundingSamples(silent), 0);

        const QString cutPath = open("cut.raw");
        {
            SdlSound sound;
            sound.play(SoundCue::Finish);
            // Muted once the chime has begun to sound, well before its end.
            QTRY_VERIFY_WITH_TIMEOUT(sound.pendingSamples() < chime.size() * 3 / 4, 10000);
            sound.setMuted(true);
            QCOMPARE(sound.pendingSamples(), 0);
            sound.play(SoundCue::Charge);
            QCOMPARE(sound.pendingSamples(), 0);
            QTest::qWait(300);
        }
        const qsizetype sounded = soundingSamples(samplesIn(cutPath));
        QVERIFY(sounded > 0);
        QVERIFY2(sounded < chime.size() / 2, qPrintable(QString::number(sounded)));
    }

    // Opening the sound leaves SIGINT and SIGTERM alone, so Ctrl+C and kill still end the game.
    void leavesSignalsAlone()
    {
        struct sigaction runnerInt {}, runnerTerm {}, fallback {};
        fallback.sa_handler = SIG_DFL;
        sigaction(SIGINT, &fallback, &runnerInt);
        sigaction(SIGTERM, &fallback, &runnerTerm);
        open("signals.raw");
        {
            SdlSound sound;
            QVERIFY(sound.isAvailable());
        }
        struct sigaction nowInt {}, nowTerm {};
        sigaction(SIGINT, &runnerInt, &nowInt);
        sigaction(SIGTERM, &runnerTerm, &nowTerm);
        QVERIFY(nowInt.sa_handler == SIG_DFL);
        QVERIFY(nowTerm.sa_handler == SIG_DFL);
    }

    // Without any sound device the cues go nowhere and nothing fails.
    void noDevice()
    {
        qputenv("SDL_AUDIODRIVER", "no-such-driver");
        SdlSound sound;
        QVERIFY(!sound.isAvailable());
        sound.play(SoundCue::Charge);
        sound.setMuted(true);
        qputenv("SDL_AUDIODRIVER", "disk");
    }

private:
    QString open(const char* name)
    {
        const QString path = m_folder.filePath(QLatin1String(name));
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(path));
        return path;
    }

    QTemporaryDir m_folder;
};

QTEST_GUILESS_MAIN(TestSdlSound)
#include "test_sdl_sound.moc"
