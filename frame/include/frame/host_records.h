// Records and constants shared between a gauge module and the panel host.
//
// Everything here is plain data with C layout: the module initialises these
// records statically, the host reads and fills them. The layouts are this
// project's own; the one fixed contract with the outside is the byte offset of
// each service in the host services table on a 32-bit build (checked below).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define FSAPI __stdcall
#else
#define FSAPI
#endif

#if defined(_WIN32)
#define GAUGE_EXPORT __declspec(dllexport)
#else
#define GAUGE_EXPORT __attribute__((visibility("default")))
#endif

using FLOAT64 = double;
using FLAGS32 = std::uint32_t;
using ID32 = std::uint32_t;
using COLORREF32 = std::uint32_t;  // 0x00BBGGRR

// Module linkage --------------------------------------------------------------

inline constexpr std::uint32_t GAUGE_MODULE_ID = 0x13;
inline constexpr std::uint32_t GAUGE_MODULE_VERSION = 0x800;
inline constexpr std::uint32_t GAUGE_HEADER_VERSION = 800;
inline constexpr std::uint32_t GAUGE_DEFAULT_SIZE_MM = 100;
inline constexpr std::uint32_t IMPORT_ID_PANELS = 0x0F;

// Gauge callback service ids.
inline constexpr std::int32_t PANEL_SERVICE_PRE_QUERY = 0;
inline constexpr std::int32_t PANEL_SERVICE_POST_QUERY = 1;
inline constexpr std::int32_t PANEL_SERVICE_PRE_INSTALL = 2;
inline constexpr std::int32_t PANEL_SERVICE_POST_INSTALL = 3;
inline constexpr std::int32_t PANEL_SERVICE_PRE_INITIALIZE = 4;
inline constexpr std::int32_t PANEL_SERVICE_POST_INITIALIZE = 5;
inline constexpr std::int32_t PANEL_SERVICE_PRE_UPDATE = 6;
inline constexpr std::int32_t PANEL_SERVICE_POST_UPDATE = 7;
inline constexpr std::int32_t PANEL_SERVICE_PRE_GENERATE = 8;
inline constexpr std::int32_t PANEL_SERVICE_POST_GENERATE = 9;
inline constexpr std::int32_t PANEL_SERVICE_PRE_DRAW = 10;
inline constexpr std::int32_t PANEL_SERVICE_POST_DRAW = 11;
inline constexpr std::int32_t PANEL_SERVICE_PRE_KILL = 12;

// Image flags ------------------------------------------------------------------

inline constexpr FLAGS32 IMAGE_FLAGS_AT_LOAD = 0x83;
inline constexpr FLAGS32 IMAGE_BRIGHT = 0x4;
inline constexpr FLAGS32 IMAGE_HIDDEN = 0x40000000;

// Element kinds ----------------------------------------------------------------

enum : std::uint32_t {
  ELEMENT_TYPE_STATIC_IMAGE = 0,
  ELEMENT_TYPE_NEEDLE = 1,
  ELEMENT_TYPE_STRING = 2,
  ELEMENT_TYPE_SLIDER = 3,
  ELEMENT_TYPE_ICON = 4,
  ELEMENT_TYPE_MOVING_IMAGE = 5,
  ELEMENT_TYPE_SPRITE = 6,
};

inline constexpr std::int32_t NO_BITMAP = -1;
inline constexpr std::uint32_t ICON_SWITCH_TYPE_STEP_TO = 3;

// Mouse ------------------------------------------------------------------------

enum : std::uint32_t {
  MOUSE_RECT_EOL = 0,
  MOUSE_RECT_PARENT = 1,
  MOUSE_RECT_CHILD = 2,
  MOUSE_RECT_END_PARENT = 3,
};

inline constexpr FLAGS32 MOUSE_LEFTSINGLE = 0x20000000;
inline constexpr FLAGS32 MOUSE_DOWN_REPEAT = 0x00200000;
inline constexpr FLAGS32 MOUSE_LEFT_REPEAT = MOUSE_LEFTSINGLE | MOUSE_DOWN_REPEAT;
inline constexpr FLAGS32 MOUSE_RIGHTSINGLE = 0x80000000;

inline constexpr std::uint32_t CURSOR_NONE = 0xFFFFFFFF;
inline constexpr std::uint32_t CURSOR_UPARROW = 1;
inline constexpr std::uint32_t CURSOR_DOWNARROW = 2;
inline constexpr std::uint32_t CURSOR_HAND = 5;

// Sound ------------------------------------------------------------------------

inline constexpr std::uint32_t SOUND_FLAGS_FILE_ASYNC = 0x20001;  // from a file, asynchronously

// Records ----------------------------------------------------------------------

struct PIXPOINT {
  std::int32_t x;
  std::int32_t y;
};

struct PIXBOX {
  std::int32_t x;
  std::int32_t y;
  std::int32_t width;
  std::int32_t height;
};

// A host variable as the module sees it. Modules set only `token`; the host
// fills the rest on `lookup_var` (value, previous) or `initialize_var_by_name`
// (value_ptr).
struct MODULE_VAR {
  std::uint32_t token;
  void* value_ptr;
  std::uint32_t type;
  FLOAT64 value;
  FLOAT64 previous;
};

struct GAUGEHDR;
struct ELEMENT_HEADER;
struct ELEMENT_NEEDLE;
struct ELEMENT_STRING;
struct ELEMENT_SLIDER;
struct ELEMENT_ICON;
struct ELEMENT_MOVING_IMAGE;
struct ELEMENT_SPRITE;

// Failure actions: every element carries its own list, which in this system is
// always just the end record.
struct FAILURE_RECORD {
  std::uint32_t key;
  std::uint32_t action;
};

struct ELEMENT_HEADER {
  std::uint32_t element_type;
  std::int32_t resource_id;  // NO_BITMAP for strings
  PIXPOINT position;         // top-left; the pivot for needles; 0,0 for sprites
  PIXPOINT offset;           // needle pivot in its bitmap; sprite texture centre
  GAUGEHDR* gauge;
  ELEMENT_HEADER* next;  // successor in the chain, null for the last
  FAILURE_RECORD failures[1];
  FLAGS32 image_flags;
  std::uint32_t special_instrumentation;
  const char* name;  // the element's role name, for tools; may be null
};

struct NONLINEARITY {
  PIXPOINT point;  // gauge pixel the needle points at for `value`
  FLOAT64 value;
  FLOAT64 degrees;  // filled by the host
};

using NeedleCallback = FLOAT64(FSAPI*)(ELEMENT_NEEDLE*);
using StringCallback = FLOAT64(FSAPI*)(ELEMENT_STRING*);
using SliderCallback = FLOAT64(FSAPI*)(ELEMENT_SLIDER*);
using IconCallback = FLOAT64(FSAPI*)(ELEMENT_ICON*);
using MovingImageCallback = FLOAT64(FSAPI*)(ELEMENT_MOVING_IMAGE*);
using SpriteCallback = FLOAT64(FSAPI*)(ELEMENT_SPRITE*);

struct ELEMENT_STATIC_IMAGE {
  ELEMENT_HEADER header;
};

struct ELEMENT_NEEDLE {
  ELEMENT_HEADER header;
  MODULE_VAR source;
  NeedleCallback callback;
  NONLINEARITY* nonlinearity;
  std::uint32_t nonlinearity_count;
};

inline constexpr std::size_t FONT_FACE_CAPACITY = 32;  // 31 characters and the terminator

struct ELEMENT_STRING {
  ELEMENT_HEADER header;
  MODULE_VAR source[3];  // only the first is used in this system
  StringCallback callback;
  PIXPOINT box;  // width, height
  COLORREF32 text_color;
  COLORREF32 second_color;
  COLORREF32 third_color;
  char font_face[FONT_FACE_CAPACITY];
  std::int32_t font_weight;
  std::uint8_t char_set;
  FLAGS32 draw_text_flags;
  char* text;                   // the host's buffer, filled in by the host
  std::uint32_t text_capacity;  // bytes in `text`, terminator included
};

struct ELEMENT_SLIDER {
  ELEMENT_HEADER header;
  MODULE_VAR source_x;
  FLOAT64 scale_x;
  SliderCallback callback_x;
  MODULE_VAR source_y;
  FLOAT64 scale_y;
  SliderCallback callback_y;
};

struct ELEMENT_ICON {
  ELEMENT_HEADER header;
  MODULE_VAR source;
  IconCallback callback;
  std::uint32_t switch_type;
  std::uint32_t frame_count;
  FLOAT64 scale;
  FLOAT64 offset;
};

struct ELEMENT_MOVING_IMAGE {
  ELEMENT_HEADER header;
  MODULE_VAR source_x;
  FLOAT64 min_x;
  FLOAT64 max_x;
  MovingImageCallback callback_x;
  MODULE_VAR source_y;
  FLOAT64 min_y;
  FLOAT64 max_y;
  MovingImageCallback callback_y;
};

struct ELEMENT_SPRITE {
  ELEMENT_HEADER header;
  MODULE_VAR source_x;
  FLOAT64 scale_x;
  SpriteCallback callback_x;
  MODULE_VAR source_y;
  FLOAT64 scale_y;
  SpriteCallback callback_y;
  MODULE_VAR source_rotation;
  FLOAT64 rotation_scale;
  SpriteCallback callback_rotation;
  float texture_scale_x;
  float texture_scale_y;
};

using MouseHandler = std::int32_t(FSAPI*)(PIXPOINT* point, FLAGS32 mouse_flags);

struct MOUSERECT {
  std::uint32_t type;
  PIXBOX box;
  std::uint32_t cursor;
  std::uint32_t help_id;
  FLAGS32 mouse_flags;
  std::uint32_t event_id;
  MouseHandler handler;
  std::uintptr_t extra_data;
};

using GaugeCallback = void(FSAPI*)(GAUGEHDR* gauge, std::int32_t service_id, std::uint32_t extra);
using GaugeRoutine = void(FSAPI*)();
using GaugeRoutineArg = void(FSAPI*)(std::uintptr_t arg);

struct GAUGEHDR {
  std::uint32_t header_version;
  const char* gauge_name;
  ELEMENT_HEADER** elements_list;  // only the first entry (the root) is read
  GaugeRoutine query_routine;
  GaugeRoutineArg install_routine;
  GaugeRoutine initialize_routine;
  GaugeRoutine update_routine;
  GaugeRoutineArg generate_routine;
  GaugeRoutine draw_routine;
  GaugeRoutine kill_routine;
  std::uint32_t reserved;
  std::uint32_t size_x_mm;
  std::uint32_t size_y_mm;
  MOUSERECT* mouse_rects;
  GaugeCallback gauge_callback;
  std::uint32_t user_data;
  void* reserved_ptr;
};

using ModuleHook = void(FSAPI*)();

struct GAUGESLINKAGE {
  std::uint32_t module_id;
  ModuleHook module_init;
  ModuleHook module_deinit;
  FLAGS32 flags;
  std::uint32_t priority;
  std::uint32_t version;
  GAUGEHDR* gauge_headers[2];  // this module's one gauge, then null
};

struct IMPORT_ENTRY {
  std::uint32_t id;
  void* ptr;
};

struct IMPORTTABLE {
  IMPORT_ENTRY panels;  // {IMPORT_ID_PANELS, host services}
  IMPORT_ENTRY end;     // {0, null}
};

// Host services table. Only the slots this system uses are named; every other
// slot is reserved and left null by our host.
struct PANELS {
  void* reserved_00[24];
  void(FSAPI* element_list_query)(ELEMENT_HEADER* first);                         // 0x60
  void(FSAPI* element_list_install)(ELEMENT_HEADER* first, std::uintptr_t arg);   // 0x64
  void(FSAPI* element_list_initialize)(ELEMENT_HEADER* first);                    // 0x68
  void(FSAPI* element_list_update)(ELEMENT_HEADER* first);                        // 0x6C
  void(FSAPI* element_list_generate)(ELEMENT_HEADER* first, std::uintptr_t arg);  // 0x70
  void(FSAPI* element_list_plot)(ELEMENT_HEADER* first);                          // 0x74
  void* reserved_78;
  void(FSAPI* element_list_kill)(ELEMENT_HEADER* first);  // 0x7C
  void* reserved_80[4];
  std::int32_t(FSAPI* trigger_key_event)(ID32 event_id, std::uint32_t value);  // 0x90
  void* reserved_94[2];
  void(FSAPI* initialize_var_by_name)(MODULE_VAR* var, const char* name);  // 0x9C
  void(FSAPI* lookup_var)(MODULE_VAR* var);                                // 0xA0
  void* reserved_a4[23];
};

// The slots sit at fixed pointer-sized positions; on a 32-bit build these are
// exactly the byte offsets the host contract names.
#define PANELS_SLOT_CHECK(field, byte_offset_32)                                 \
  static_assert(offsetof(PANELS, field) == (byte_offset_32) / 4 * sizeof(void*), \
                "host services slot " #field " misplaced")
PANELS_SLOT_CHECK(element_list_query, 0x60);
PANELS_SLOT_CHECK(element_list_install, 0x64);
PANELS_SLOT_CHECK(element_list_initialize, 0x68);
PANELS_SLOT_CHECK(element_list_update, 0x6C);
PANELS_SLOT_CHECK(element_list_generate, 0x70);
PANELS_SLOT_CHECK(element_list_plot, 0x74);
PANELS_SLOT_CHECK(element_list_kill, 0x7C);
PANELS_SLOT_CHECK(trigger_key_event, 0x90);
PANELS_SLOT_CHECK(initialize_var_by_name, 0x9C);
PANELS_SLOT_CHECK(lookup_var, 0xA0);
#undef PANELS_SLOT_CHECK

#if defined(__i386__) || defined(_M_IX86)
static_assert(sizeof(void*) == 4);
static_assert(offsetof(PANELS, element_list_query) == 0x60);
static_assert(offsetof(PANELS, element_list_install) == 0x64);
static_assert(offsetof(PANELS, element_list_initialize) == 0x68);
static_assert(offsetof(PANELS, element_list_update) == 0x6C);
static_assert(offsetof(PANELS, element_list_generate) == 0x70);
static_assert(offsetof(PANELS, element_list_plot) == 0x74);
static_assert(offsetof(PANELS, element_list_kill) == 0x7C);
static_assert(offsetof(PANELS, trigger_key_event) == 0x90);
static_assert(offsetof(PANELS, initialize_var_by_name) == 0x9C);
static_assert(offsetof(PANELS, lookup_var) == 0xA0);
#endif

// Bitmaps carried by a module, looked up by numeric id. Windows builds carry
// them as BITMAP resources; other builds export this table instead (the BMP
// file bytes, ending with a record whose `id` is 0).
struct GAUGE_BITMAP_RESOURCE {
  std::uint32_t id;
  const unsigned char* bmp;
  std::uint32_t size;
};

#define GAUGE_BITMAPS_SYMBOL "GaugeBitmaps"
