#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

/// How a frame came into the history.
enum class FrameSource {
    Saved,    ///< typed into the window (or given to tarnel-decode) and saved to a report
    Heard,    ///< decoded from audio by the Listen window
    Imported, ///< read back from a report file
};

/// The name of each source as the store and the CSV export write it, in
/// enum order. The names are part of the file format: never rename one.
inline constexpr std::array<const char *, 3> FrameSourceNames{"saved", "heard", "imported"};

inline const char *FrameSourceName(FrameSource source)
{
    return FrameSourceNames[std::size_t(source)];
}

/// The source of a stored name; empty for a name that is not one of them.
inline std::optional<FrameSource> FrameSourceOfName(QStringView name)
{
    for (std::size_t i = 0; i < FrameSourceNames.size(); ++i) {
        if (name == QLatin1StringView(FrameSourceNames[i]))
            return FrameSource(i);
    }
    return std::nullopt;
}
