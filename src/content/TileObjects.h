// The "objects" entries of a tileset document and their sub-documents: contact materials,
// particle emitters, vents and currents.
#pragma once

#include "content/Tileset.h"
#include "foundation/JsonLayer.h"

// Each Read* reads only when the member or object is there and keeps defaults for what is missing.
void ReadContactMaterial(const JsonDocument& entry, const char* member, ContactMaterial& material);
void WriteContactMaterial(const ContactMaterial& material, JsonDocument& out);
void ReadParticleSpec(const JsonDocument& parent, const char* member, ParticleSpec& spec);
void WriteParticleSpec(const ParticleSpec& spec, JsonDocument& out);
void ReadVentSpec(const JsonDocument& vent, VentSpec& spec);
void WriteVentSpec(const VentSpec& spec, JsonDocument& out);
// False when the shape is not strip or disc (the caller writes the message).
bool ReadCurrentSpec(const JsonDocument& current, CurrentSpec& spec);
void WriteCurrentSpec(const CurrentSpec& spec, JsonDocument& out);

// The image step shared by tiles and objects: checks "image" against the tileset, checks the
// rectangle against a sized image, and moves it from image to plane coordinates.
// x and y are 64-bit so that a hostile offset cannot overflow on the way to the plane check.
bool ResolveArtImage(const Tileset& tileset, const JsonDocument& entry, const WCHAR* word, const WCHAR* name,
                     bool isPlaneCell, int32_t& image, int64_t& x, int64_t& y, int64_t w, int64_t h,
                     CTString& message);

// One object entry, appended to the tileset only when every check passes.
bool ReadTileObject(Tileset& tileset, const JsonDocument& entry, CTString& message);
void WriteTileObject(const Tileset& tileset, const TileObject& object, JsonDocument& out);

// x, y from the first two elements of an array member of at least two (def for one that is no
// integer); false, leaving them, otherwise.
bool ReadPairMember(const JsonDocument& object, const char* name, int32_t def, int32_t& x, int32_t& y);
// The array [x, y].
JsonDocument PairArray(int64_t x, int64_t y);
// A 64-bit size or offset as the messages' %d shows it.
int32_t ShownInt(int64_t value);

// "#RRGGBB" in upper-case hexadecimal.
std::string ColourText(uint32_t colour);
