#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <limits>

class QTemporaryDir;
class TConvertRun;

// What the tests of the logic libraries share: files, the converters they run, media they make
// and look at. Qt Core only, like the libraries under test.

// A path as the application shows and stores it: with the platform's separators.
QString Native(const QString& path);

// A file's bytes; empty when it cannot be read.
QByteArray ReadAll(const QString& path);
// Writes the bytes, replacing the file; false on any failure.
bool WriteAll(const QString& path, const QByteArray& data);

// A source file NAME in the folder, its folders made: its text is the fake converter's script
// (tests/support/fake_converter.cpp), empty for a conversion that ends at once.
QString Source(const QTemporaryDir& folder, const QString& name,
               const QByteArray& script = QByteArray());

// The converters the tests run.
QString FfmpegProgram();   // Debian's ffmpeg
QString FfprobeProgram();  // Debian's ffprobe
QString FakeConverterProgram();

// Runs a program to its end and returns its standard output, or with MERGED its standard output
// and error as one; exitCode is -1 after a crash. A program that cannot be started (an empty
// name, as when FFmpeg is not installed) fails the test that asked, and gives -1.
enum class TOutput { Standard, Merged };
QByteArray RunToEnd(const QString& program, const QStringList& arguments, int* exitCode = nullptr,
                    TOutput output = TOutput::Standard);

// Makes a short test tone with FFmpeg's own generator (lavfi). Returns false on failure.
bool MakeToneFile(const QString& path, double seconds = 1.0, int sampleRate = 44100,
                  int channels = 2);

// ffprobe's view of a media file's first audio stream and container.
struct TProbe {
    bool Ok = false;
    QString Codec;
    int Channels = 0;
    int SampleRate = 0;
    QString MajorBrand;
    bool HasVideo = false;
};
TProbe ProbeMedia(const QString& path);

// What FFmpeg's EBU R128 meter (ebur128) says of a file, decoded and, when channels is given,
// brought to those channels and that rate first. NAN where the meter said nothing.
struct TLoudnessMeasure {
    double Lufs = std::numeric_limits<double>::quiet_NaN();      // integrated loudness
    double TruePeak = std::numeric_limits<double>::quiet_NaN();  // dBTP
};
TLoudnessMeasure MeasureLoudness(const QString& path, int channels = 0, int rate = 0);

// After a test: a converter still running is cancelled and the run waited for, so that no
// process outlives the test's files. False when the run did not end in time.
bool CancelAndWait(TConvertRun& run);
