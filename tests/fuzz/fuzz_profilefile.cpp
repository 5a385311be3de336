// The profile file: a written value reads back by the read rules, a second write of the same
// value changes nothing, and the write touches only its key's line or adds lines at one place
// (a line end added to a last line that had none), so every other key reads as before.
// Input: SECTION \0 KEY \0 VALUE \0 FILE BYTES.
#include <QStringDecoder>
#include <cstdint>
#include <cstring>

#include "settings/ProfileFile.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

QByteArray TrimBlanks(QByteArray bytes) {
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && IsBlank(bytes[begin])) ++begin;
    while (end > begin && IsBlank(bytes[end - 1])) --end;
    return bytes.mid(begin, end - begin);
}

// What reading gives for a value written as these bytes: blanks and one pair of quotes
// dropped, cut to 2047 bytes without a split character.
QString ReadBackOf(const QByteArray& written) {
    QByteArray value = TrimBlanks(written);
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.mid(1, value.size() - 2);
    QStringDecoder decoder(QStringConverter::System);
    return decoder.decode(value.left(2047));
}

// A name the application could use: no blanks around it, and none of the characters that make
// a line a comment, a section header or a key line of another name.
bool IsUsableName(const QString& name, bool isSection) {
    if (name.isEmpty() || name != name.trimmed()) return false;
    if (name.startsWith(u';') || name.startsWith(u'[')) return false;
    if (name.contains(u'\r') || name.contains(u'\n')) return false;
    return isSection ? !name.contains(u']') : !name.contains(u'=');
}

// Lines with their line ends: CRLF, a lone CR or a lone LF.
QList<QByteArray> Lines(const QByteArray& data) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data[i] != '\r' && data[i] != '\n') continue;
        if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
        lines << data.mid(start, i + 1 - start);
        start = i + 1;
    }
    if (start < data.size()) lines << data.mid(start);
    return lines;
}

QByteArray WithoutLineEnd(QByteArray line) {
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    return line;
}

bool SameName(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// The bytes of a write differ from the bytes before only by the one key line: replaced in place
// with its line end kept, or added (after its section header, or with a new section at the end).
void CheckOnlyKeyLineChanged(const QByteArray& before, const QByteArray& after,
                             const QString& section, const QString& key, const QString& value) {
    QByteArray base = before;
    if (!base.isEmpty() && !base.endsWith('\n') && !base.endsWith('\r') &&
        after.startsWith(base + "\r\n"))
        base += "\r\n";
    const QList<QByteArray> old = Lines(base);
    const QList<QByteArray> now = Lines(after);
    qsizetype prefix = 0;
    while (prefix < old.size() && prefix < now.size() && old[prefix] == now[prefix]) ++prefix;
    qsizetype suffix = 0;
    while (suffix < old.size() - prefix && suffix < now.size() - prefix &&
           old[old.size() - 1 - suffix] == now[now.size() - 1 - suffix])
        ++suffix;
    const QList<QByteArray> removed = old.mid(prefix, old.size() - prefix - suffix);
    const QList<QByteArray> added = now.mid(prefix, now.size() - prefix - suffix);
    const QByteArray valueBytes = value.toLocal8Bit();

    if (removed.isEmpty() && added.isEmpty()) return;
    if (removed.size() == 1 && added.size() == 1) {
        const QByteArray oldLine = WithoutLineEnd(removed[0]);
        const QByteArray newLine = WithoutLineEnd(added[0]);
        FUZZ_CHECK(removed[0].mid(oldLine.size()) == added[0].mid(newLine.size()),
                   "the key line lost its line end", Shown(removed[0]), Shown(added[0]));
        const qsizetype oldEquals = oldLine.indexOf('=');
        const qsizetype newEquals = newLine.indexOf('=');
        FUZZ_CHECK(oldEquals >= 0 && SameName(QString::fromLocal8Bit(oldLine.left(oldEquals)), key),
                   "a line that was not the key's changed", Shown(oldLine), Shown(newLine));
        FUZZ_CHECK(newEquals >= 0 &&
                       SameName(QString::fromLocal8Bit(newLine.left(newEquals)), key) &&
                       newLine.mid(newEquals + 1) == valueBytes,
                   "the key line is not KEY=VALUE", Shown(newLine), Shown(valueBytes));
        return;
    }
    const QByteArray keyLine = key.toLocal8Bit() + '=' + valueBytes + "\r\n";
    const QByteArray header = '[' + section.toLocal8Bit() + "]\r\n";
    const bool keyAdded = removed.isEmpty() && added == QList<QByteArray>{keyLine};
    const bool sectionAdded =
        removed.isEmpty() && suffix == 0 && added == QList<QByteArray>{header, keyLine};
    FUZZ_CHECK(keyAdded || sectionAdded, "lines other than the key line changed",
               QStringLiteral("removed %1 lines, added %2").arg(removed.size()).arg(added.size()),
               Shown(before), Shown(after));
}

void CheckNumbers(const QByteArray& valueBytes) {
    ParseProfileNumber(QString::fromLocal8Bit(valueBytes));  // any text: no crash, no UB
    if (valueBytes.size() < 4) return;
    std::int32_t n;
    std::memcpy(&n, valueBytes.constData(), sizeof n);
    const auto u = static_cast<std::uint32_t>(n);
    const QString forms[] = {QString::number(n), QStringLiteral("0x%1").arg(u, 0, 16),
                             QStringLiteral("$%1").arg(u, 8, 16, QLatin1Char('0')),
                             QStringLiteral("  X%1").arg(QString::number(u, 16).toUpper())};
    for (const QString& form : forms)
        FUZZ_CHECK(ParseProfileNumber(form) == n, "a number does not read as itself", form);
    TProfileFile file;
    file.WriteString(QStringLiteral("CONF"), QStringLiteral("QUALITY"), QString::number(n));
    FUZZ_CHECK(file.ReadInteger(QStringLiteral("conf"), QStringLiteral("quality"), 2) == n,
               "a written number does not read back", QString::number(n));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const QList<QByteArray> fields = SplitFields(reinterpret_cast<const char*>(data), size, 4);
    const QString section =
        fields[0].isEmpty() ? QStringLiteral("CONF") : QString::fromLocal8Bit(fields[0]);
    const QString key =
        fields[1].isEmpty() ? QStringLiteral("SAVEDIR") : QString::fromLocal8Bit(fields[1]);
    // A value is one line: the application writes folder paths and numbers.
    QByteArray valueBytes = fields[2];
    valueBytes.replace('\r', 'r').replace('\n', 'n');
    const QString value = QString::fromLocal8Bit(valueBytes);
    const QByteArray before = fields[3];

    CheckNumbers(valueBytes);
    if (!IsUsableName(section, true) || !IsUsableName(key, false)) return 0;

    // The other keys of the file, to see that the write leaves them alone.
    const QString otherSections[] = {section, QStringLiteral("CONF"), QStringLiteral("Other")};
    const QString otherKeys[] = {key, QStringLiteral("CARRIER"), QStringLiteral("QUALITY"),
                                 QStringLiteral("SAVEDIR"), QStringLiteral("OPENDIR")};
    const TProfileFile original(before);
    TProfileFile file(before);
    file.WriteString(section, key, value);
    const QByteArray after = file.Bytes();

    const std::optional<QString> readBack = file.ReadString(section, key);
    FUZZ_CHECK(readBack && *readBack == ReadBackOf(value.toLocal8Bit()),
               "the written value does not read back", Shown(value),
               readBack ? Shown(*readBack) : QStringLiteral("(missing)"));
    CheckOnlyKeyLineChanged(before, after, section, key, value);
    for (const QString& s : otherSections)
        for (const QString& k : otherKeys) {
            if (SameName(s, section) && SameName(k, key)) continue;
            FUZZ_CHECK(original.ReadString(s, k) == file.ReadString(s, k),
                       "another key reads differently after the write", s, k);
        }

    file.WriteString(section, key, value);
    FUZZ_CHECK(file.Bytes() == after, "writing the same value twice changed the file", Shown(after),
               Shown(file.Bytes()));
    return 0;
}
