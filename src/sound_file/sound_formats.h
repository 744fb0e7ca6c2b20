#pragma once

#include <QString>
#include <QStringList>

/// What the recordings SoundFileReader opens can be: the formats libsndfile
/// itself lists as readable (its major formats), so the help texts and the
/// open-file dialog offer what the library in use reads, no more and no
/// less.
struct SoundFormats
{
    /// The formats' short names, as libsndfile names them: "AIFF", "FLAC",
    /// "OGG", "WAV" ... in libsndfile's order, each once.
    QStringList Names;
    /// The file name endings files in them have, lower case, each once:
    /// libsndfile's own ("wav", "flac", "oga" ...) and those files of a
    /// format are usually named with ("ogg" and "opus" for Ogg Vorbis and
    /// Opus, "mp3").
    QStringList Extensions;

    /// The open-file dialog's filter: "Recordings (*.aiff ... *.wav);;All
    /// files (*)".
    QString dialogFilter() const;
    /// The names for a help text: "AIFF, AU, ... and XI".
    QString namesText() const;
};

/// The formats SoundFileReader reads: libsndfile's major formats but
/// header-less raw samples and Sound Designer II, whose layout is not in
/// the file it opens.
SoundFormats ReadableSoundFormats();
