/*
 * Plays alert sounds through QSoundEffect and makes the default tone itself. An empty file name
 * given to Play leads to BuiltInAlertSoundFile, which returns the WAV in the temp directory or,
 * when none is there yet, computes the samples, packs them behind a header and saves them.
 */
#include "core/alerts/AlertSound.h"

#include "platform/Paths.h"
#include "platform/Stream.h"

#include <QSoundEffect>
#include <QUrl>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

class TSoundPlayer final : public IAlertSound {
public:
    void Play(const std::string& file, bool loop) override
    {
        const std::string path = file.empty() ? BuiltInAlertSoundFile() : file;
        // Replacing the effect destroys the one before, so a new alert also ends a looping one. It
        // is a member because play() returns at once and the sound needs its object while it runs.
        FEffect = std::make_unique<QSoundEffect>();
        FEffect->setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
        FEffect->setLoopCount(loop ? QSoundEffect::Infinite : 1);
        FEffect->play();
    }
    void Stop() override
    {
        if (FEffect)
            FEffect->stop();
    }

private:
    std::unique_ptr<QSoundEffect> FEffect; // the sound that plays now
};

// Appends the low bytes of v, least significant first, as WAV stores numbers: 22050 in 4 bytes
// becomes 22 56 00 00 in hex.
void Put(std::vector<uint8_t>& b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

} // namespace

std::unique_ptr<IAlertSound> MakeAlertSoundPlayer()
{
    return std::make_unique<TSoundPlayer>();
}

std::string BuiltInAlertSoundFile()
{
    const std::string path = TempDir() + "alert.wav";
    if (FileExists(path))
        return path;
    // Two short tones, 880 Hz then 660 Hz, at 22050 samples a second.
    const uint32_t rate = 22050;
    std::vector<int16_t> samples;
    for (double freq : {880.0, 660.0})
        for (uint32_t i = 0; i < rate / 5; ++i)
            samples.push_back(int16_t(8000 * std::sin(2 * M_PI * freq * i / rate)));
    std::vector<uint8_t> b;
    const uint32_t data = uint32_t(samples.size() * 2);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8 leading bytes: 8820 samples make 17640 data bytes, so
    // 17676 is written.
    Put(b, 36 + data, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put(b, 16, 4);
    Put(b, 1, 2); // PCM
    Put(b, 1, 2); // mono
    Put(b, rate, 4);
    Put(b, rate * 2, 4);
    Put(b, 2, 2);
    Put(b, 16, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Put(b, data, 4);
    for (int16_t s : samples)
        Put(b, uint16_t(s), 2);
    TMemoryStream m(std::move(b));
    m.SaveToFile(path);
    return path;
}
