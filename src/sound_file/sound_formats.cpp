#include "sound_file/sound_formats.h"

#include <sndfile.h>

#include <array>

namespace {

/// The endings files of a format usually have beside the one libsndfile
/// gives it ("oga" for Ogg, "m1a" for MPEG): what a recorder names them.
/// Opus is only offered when the library reads it.
struct ExtraEnding
{
    int majorFormat;
    int subformat; ///< 0: any
    const char *ending;
};

constexpr std::array ExtraEndings{
    ExtraEnding{SF_FORMAT_AIFF, 0, "aif"},
    ExtraEnding{SF_FORMAT_OGG, SF_FORMAT_VORBIS, "ogg"},
    ExtraEnding{SF_FORMAT_OGG, SF_FORMAT_OPUS, "opus"},
    ExtraEnding{SF_FORMAT_MPEG, 0, "mp3"},
};

bool ReadsSubformat(int subformat)
{
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &info, sizeof info) == 0 && info.format == subformat)
            return true;
    }
    return false;
}

} // namespace

SoundFormats ReadableSoundFormats()
{
    SoundFormats formats;
    const auto addEnding = [&formats](const QString &ending) {
        if (!ending.isEmpty() && !formats.Extensions.contains(ending))
            formats.Extensions << ending;
    };
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0 || !info.name)
            continue;
        // Raw samples are only read when their layout is given. Sound
        // Designer II keeps its layout in a resource fork, which libsndfile
        // finds by the file's name, and SoundFileReader opens by descriptor.
        const int major = info.format & SF_FORMAT_TYPEMASK;
        if (major == SF_FORMAT_RAW || major == SF_FORMAT_SD2)
            continue;
        // "WAV (Microsoft)", "MPEG-1/2 Audio": the name is the first word.
        const QString name = QString::fromUtf8(info.name).section(u' ', 0, 0);
        if (!formats.Names.contains(name))
            formats.Names << name;
        addEnding(QString::fromUtf8(info.extension ? info.extension : "").toLower());
        for (const ExtraEnding &extra : ExtraEndings) {
            if (extra.majorFormat == major
                && (extra.subformat == 0 || ReadsSubformat(extra.subformat)))
                addEnding(QString::fromLatin1(extra.ending));
        }
    }
    return formats;
}

QString SoundFormats::dialogFilter() const
{
    QStringList patterns;
    for (const QString &ending : Extensions)
        patterns << QStringLiteral("*.") + ending;
    return QStringLiteral("Recordings (%1);;All files (*)").arg(patterns.join(u' '));
}

QString SoundFormats::namesText() const
{
    if (Names.size() < 2)
        return Names.join(QString());
    return Names.first(Names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + Names.last();
}
