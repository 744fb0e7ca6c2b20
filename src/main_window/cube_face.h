#pragma once

#include "decoder/value_field.h"

#include <array>

struct FacePoint
{
    int x, y;
};

/// One face of the cube diagram, in pixels of the 225 x 209 drawing area.
/// Corners are in drawing order; the outline closes from the fourth back to
/// the first. The label position is the top-left corner of the label text.
struct CubeFace
{
    const char *label;
    std::array<FacePoint, 4> corners;
    FacePoint labelAt;
    int valueField; ///< the panel's value field, or -1 for "+X" (no panel: always black)
};

/// The upper view shows the cube from above ("-Z" on top, "+X" and "+Y" as
/// sides), the lower one from below ("-Y", "-X", "+Z" at the bottom).
/// Neighbours share edges; the face painted later draws the shared outline.
inline constexpr std::array<CubeFace, 6> CubeFaces{{
    {"+Z", {{{60, 180}, {110, 190}, {160, 180}, {110, 170}}}, {103, 175}, ValueField::PanelPlusZ},
    {"-Z", {{{60, 20}, {110, 30}, {160, 20}, {110, 10}}}, {103, 12}, ValueField::PanelMinusZ},
    {"+X", {{{60, 20}, {60, 80}, {110, 90}, {110, 30}}}, {75, 50}, -1},
    {"+Y", {{{110, 30}, {110, 90}, {160, 80}, {160, 20}}}, {130, 50}, ValueField::PanelPlusY},
    {"-Y", {{{60, 120}, {60, 180}, {110, 170}, {110, 110}}}, {75, 140}, ValueField::PanelMinusY},
    {"-X", {{{110, 110}, {110, 170}, {160, 180}, {160, 120}}}, {130, 140}, ValueField::PanelMinusX},
}};

inline constexpr const CubeFace &PlusXFace = CubeFaces[2];

/// The panel faces in the order a beacon carries them (+Z, -Z, -Y, -X, +Y):
/// the order in which a change writes their fields and paints them.
inline constexpr std::array<const CubeFace *, 5> PanelFacesInFrameOrder{
    &CubeFaces[0], &CubeFaces[1], &CubeFaces[4], &CubeFaces[5], &CubeFaces[3]};
