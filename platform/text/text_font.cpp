/*
 * Maps face names to font files and opens them through FreeType as TextFont objects that measure
 * character advances and build extruded glyph meshes. registerFontFace records a name only after
 * its file opens. TextFont::open looks the name up and, when that fails, tries the default faces
 * in an order set by weight, reporting the failure unless registration already did. Widths and
 * meshes come from unscaled font units divided by the face's cell height, so logical height 1
 * spans one cell. Every face comes from the one FreeType library made on first use.
 */
#include "platform/text/text_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>
#include <map>
#include <vector>

#include "platform/messages.h"
#include "platform/text/outline.h"

namespace platform {
namespace {

// One FreeType library for the process, made on first use and kept.
FT_Library library() {
  // If FreeType fails to start, the null result is kept and never retried: every later openFace
  // then reports that FreeType could not start.
  static FT_Library lib = [] {
    FT_Library made = nullptr;
    if (FT_Init_FreeType(&made) != 0) {
      std::fprintf(stderr, "velm: FreeType could not start; text has no glyphs\n");
      return static_cast<FT_Library>(nullptr);
    }
    return made;
  }();
  return lib;
}

// Keyed by face name, so registering a name again replaces its file, and several names may share
// one file.
std::map<std::string, std::string>& registry() {
  static std::map<std::string, std::string> faces;  // face name -> font file
  return faces;
}

// FreeType's own words for its error codes (its library is built without
// FT_Error_String's table, so the list is taken from its header).
const char* freetypeErrorText(FT_Error error) {
#undef FTERRORS_H_
// These macros turn each FT_ERRORDEF line of FT_ERRORS_H into a {code, text} pair and close the
// list with a {0, nullptr} sentinel; undefining FTERRORS_H_ lets the header be included again
// here.
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
  static const struct {
    int code;
    const char* text;
  } table[] =
#include FT_ERRORS_H
  for (const auto& entry : table)
    if (entry.text && entry.code == error) return entry.text;
  // A code missing from the table gives null, and openFace then prints the number instead.
  return nullptr;
}

// The face in the file, or null with the reason in `why` (when given).
FT_Face openFace(const std::string& path, std::string* why = nullptr) {
  FT_Library lib = library();
  FT_Face face = nullptr;
  // An empty path is what registeredFontFile returns for an unknown name.
  if (!lib || path.empty()) {
    if (why) *why = lib ? "no file" : "FreeType could not start";
    return nullptr;
  }
  const FT_Error error = FT_New_Face(lib, path.c_str(), 0, &face);
  if (error != 0) {
    if (why) {
      std::error_code ec;
      const char* said = freetypeErrorText(error);
      // The error_code overload does not throw; if the check itself fails, it returns false and
      // the reason reads as a missing file.
      if (!std::filesystem::exists(path, ec))
        *why = "cannot open (No such file or directory)";
      else
        *why = std::string("not a readable font (") + (said ? said : "FreeType error " + std::to_string(error)) + ")";
    }
    return nullptr;
  }
  return face;
}

// Faces whose font file was found unusable when registered: that report
// already named the file, so opening the face does not say it again.
std::set<std::string>& reportedFaces() {
  static std::set<std::string> faces;
  return faces;
}

// Where logical height 1 puts the face's cell: Windows ascent plus descent,
// as the Windows font system measures it.
double cellHeight(FT_Face face) {
  // Falls back to ascender minus descender, then to units per em, then to 1000, so the cell is
  // never zero and charWidth never divides by zero. The descender is negative: ascender 1900 with
  // descender -500 gives 2400.
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0)
    return static_cast<double>(os2->usWinAscent) + os2->usWinDescent;
  if (face->ascender - face->descender > 0) return static_cast<double>(face->ascender - face->descender);
  return face->units_per_EM > 0 ? face->units_per_EM : 1000.0;
}

// Default faces (the fonts-dejavu-core package), bold first for heavy weights.
constexpr const char* kDefaultRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDefaultBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// State the four outline callbacks share through FreeType's user pointer: pen is the current point
// each curve starts from, and tolerance is in font units.
struct Decomposition {
  std::vector<outline::Contour> contours;
  outline::Point pen;
  double tolerance;
};

outline::Point point(const FT_Vector* v) { return {static_cast<double>(v->x), static_cast<double>(v->y)}; }

// Each move starts a new contour seeded with its point. The other callbacks append to the last
// contour and create one if an outline draws before any move.
int moveTo(const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposition*>(user);
  d->pen = point(to);
  d->contours.push_back({d->pen});
  return 0;
}
int lineTo(const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposition*>(user);
  if (d->contours.empty()) d->contours.emplace_back();
  d->pen = point(to);
  d->contours.back().push_back(d->pen);
  return 0;
}
int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposition*>(user);
  if (d->contours.empty()) d->contours.emplace_back();
  outline::flattenQuadratic(d->pen, point(control), point(to), d->tolerance, d->contours.back());
  d->pen = point(to);
  return 0;
}
int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposition*>(user);
  if (d->contours.empty()) d->contours.emplace_back();
  outline::flattenCubic(d->pen, point(c1), point(c2), point(to), d->tolerance, d->contours.back());
  d->pen = point(to);
  return 0;
}

}  // namespace

// The face is opened only to prove the file readable, then closed. A failure leaves any earlier
// registration of the name in place. A success clears the name's reported mark, so a later
// fallback for it is reported again.
bool registerFontFace(const std::string& faceName, const std::string& path) {
  std::string why;
  FT_Face face = openFace(path, &why);
  if (!face) {
    reportDataProblem(path, why + "; text in \"" + faceName + "\" uses the default face");
    reportedFaces().insert(faceName);
    return false;
  }
  reportedFaces().erase(faceName);
  FT_Done_Face(face);
  registry()[faceName] = path;
  return true;
}

// Paths are compared as exact strings, so another spelling of the same file matches nothing.
bool unregisterFontFile(const std::string& path) {
  bool removed = false;
  for (auto it = registry().begin(); it != registry().end();) {
    if (it->second == path) {
      it = registry().erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  return removed;
}

std::string registeredFontFile(const std::string& faceName) {
  const auto it = registry().find(faceName);
  return it == registry().end() ? std::string() : it->second;
}

// cell is in font units and height is the requested logical height. fallback stays true even when
// no default face opens and face is null.
struct TextFont::Impl {
  FT_Face face = nullptr;
  std::string path;
  bool fallback = false;
  double cell = 1.0;
  double height = 1.0;
  bool slant = false;  // italic asked of an upright face
};

TextFont::TextFont(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TextFont::~TextFont() {
  if (impl_->face) FT_Done_Face(impl_->face);
}

std::unique_ptr<TextFont> TextFont::open(const std::string& faceName, int height, int weight, bool italic) {
  auto impl = std::make_unique<Impl>();
  impl->height = height;
  impl->path = registeredFontFile(faceName);
  impl->face = openFace(impl->path);
  if (!impl->face) {
    impl->fallback = true;
    const std::string registeredPath = impl->path;
    const std::string why = impl->path.empty() ? "is not registered" : "cannot be read from " + impl->path;
    // A weight of 700 tries the bold default first and then the regular one; a weight of 400 tries
    // them the other way round.
    const char* order[2] = {weight >= 600 ? kDefaultBold : kDefaultRegular,
                            weight >= 600 ? kDefaultRegular : kDefaultBold};
    // Cleared so filePath is empty when no default face opens.
    impl->path.clear();
    for (const char* candidate : order) {
      if ((impl->face = openFace(candidate))) {
        impl->path = candidate;
        break;
      }
    }
    const std::string fallback = impl->face ? "using the default face " + impl->path : "its text has no glyphs";
    // A face whose font file failed at registration was named then.
    const bool alreadySaid = reportedFaces().count(faceName) && impl->face;
    // Stays silent only when a default face opened: the registration report promised the default
    // face, so a case with no glyphs is reported again.
    if (alreadySaid) {
    } else if (!registeredPath.empty())
      reportDataProblem(registeredPath, "cannot be read as font face \"" + faceName + "\"; " + fallback);
    else if (impl->face)
      std::fprintf(stderr, "velm: font face \"%s\" %s; using the default face %s\n", faceName.c_str(), why.c_str(),
                   impl->path.c_str());
    else
      std::fprintf(stderr, "velm: font face \"%s\" %s and no default face opens; its text has no glyphs\n",
                   faceName.c_str(), why.c_str());
  }
  if (impl->face) {
    impl->cell = cellHeight(impl->face);
    // The slant is only recorded here; buildGlyphMesh shears each outline it loads.
    impl->slant = italic && !(impl->face->style_flags & FT_STYLE_FLAG_ITALIC);
  }
  return std::unique_ptr<TextFont>(new TextFont(std::move(impl)));
}

float TextFont::charWidth(char c) const {
  FT_Face face = impl_->face;
  if (!face) return 0.0f;
  // The cast to unsigned char makes bytes 128 to 255 look up code points 128 to 255 instead of
  // negative values.
  const FT_UInt index = FT_Get_Char_Index(face, static_cast<unsigned char>(c));
  FT_Fixed advance = 0;
  if (FT_Get_Advance(face, index, FT_LOAD_NO_SCALE, &advance) != 0) return 0.0f;
  // An advance of 1233 units at height 12 with a cell of 2384 gives 1233 * 12 / 2384, about 6.21.
  return static_cast<float>(static_cast<double>(advance) * impl_->height / impl_->cell);
}

bool TextFont::buildGlyphMesh(char c, float deviation, float extrusion, GlyphMesh& out) const {
  // Cleared first, so every failure leaves an empty mesh.
  out = {};
  FT_Face face = impl_->face;
  if (!face) return false;
  const FT_UInt index = FT_Get_Char_Index(face, static_cast<unsigned char>(c));
  // Unscaled and unhinted, so the outline stays in the same font units as cell.
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  FT_Outline& shape = slot->outline;
  if (impl_->slant) {
    // The matrix is 16.16 fixed point (0x3333 / 0x10000 is about 0.2). It shears the slot's
    // outline in place, which the next FT_Load_Glyph replaces.
    FT_Matrix shear{0x10000, 0x3333, 0, 0x10000};  // x += 0.2 y
    FT_Outline_Transform(&shape, &shear);
  }

  Decomposition d;
  // deviation is a fraction of the em: 0.01 with 2048 units per em gives a tolerance of 20.48 font
  // units.
  d.tolerance = static_cast<double>(deviation) * (face->units_per_EM > 0 ? face->units_per_EM : 1000);
  // A shift and delta of 0 pass FreeType's coordinates to the callbacks unchanged.
  const FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
  if (FT_Outline_Decompose(&shape, &funcs, &d) != 0) return false;
  const auto rule = (shape.flags & FT_OUTLINE_EVEN_ODD_FILL) ? outline::FillRule::EvenOdd : outline::FillRule::NonZero;
  // The scale maps one cell of font units to kMeshUnitsPerCell mesh units.
  return outline::extrude(d.contours, rule, kMeshUnitsPerCell / impl_->cell, extrusion, out);
}

const std::string& TextFont::filePath() const { return impl_->path; }

bool TextFont::isFallback() const { return impl_->fallback; }

}  // namespace platform
