#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdio>
#include <cstdlib>

// A broken property ends the run, so libFuzzer keeps the input that broke it.
#define FUZZ_CHECK(condition, ...)                                                             \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            TessaroFuzzDetails(__VA_ARGS__);                                                   \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

inline void TessaroFuzzDetails() {}
template <typename... TRest>
void TessaroFuzzDetails(const QString& first, const TRest&... rest) {
    std::fprintf(stderr, "  %s\n", first.toUtf8().constData());
    TessaroFuzzDetails(rest...);
}

// Splits an input into COUNT fields at its first COUNT - 1 bytes 0; the last field keeps the
// rest, bytes 0 included. Missing fields are empty.
inline QList<QByteArray> SplitFields(const char* data, size_t size, int count) {
    QList<QByteArray> fields;
    qsizetype start = 0;
    const QByteArray all = QByteArray::fromRawData(data, static_cast<qsizetype>(size));
    while (fields.size() < count - 1) {
        const qsizetype zero = all.indexOf('\0', start);
        if (zero < 0) break;
        fields << all.mid(start, zero - start);
        start = zero + 1;
    }
    fields << all.mid(start);
    while (fields.size() < count) fields << QByteArray();
    return fields;
}

// Quoted for a failure message: printable ASCII as is, other bytes as \xNN.
inline QString Shown(const QByteArray& bytes) {
    QString text = QStringLiteral("\"");
    for (const char c : bytes.left(4000)) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f && u != '\\')
            text += QChar(u);
        else
            text += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return text + QLatin1Char('"');
}
inline QString Shown(const QString& text) {
    return Shown(text.toUtf8());
}
