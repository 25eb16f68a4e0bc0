/* The picture library's entry points. groupsim-cli loads the library at run
   time, only when a picture is asked for, so that a run without pictures
   never loads Qt; a plain C interface keeps that boundary narrow. Every
   function may be called from any thread; the library runs the calls one at
   a time, on a thread of its own, where Qt's objects live. No exception
   crosses this interface. */
#ifndef GROUPSIM_PICTURES_H
#define GROUPSIM_PICTURES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GROUPSIM_PICTURES_LIBRARY "libgroupsim-pictures.so"
/* The version is part of the name, so that a library built for another
   layout of the request is refused at load time instead of misread. */
#define GROUPSIM_PICTURES_ENTRY "groupsim_draw_pictures_v4"

enum { GroupsimMaxGroups = 10 };

/* The map's scale. 0 pixels a cell is the panel's map box, 400 x 400 pixels
   whatever the world (cells as large as whole pixels allow, centred, a world
   of more than 400 cells a side sampled); 1 to GroupsimMaxCellPixels draws every cell in a square
   of that many pixels a side, in a picture of at most GroupsimMaxMapPixels
   (4096 x 4096) pixels. 8 pixels a cell on the panel's 50 x 50 world is the
   panel's map. */
enum {
    GroupsimPanelCellPixels = 0,
    GroupsimMinCellPixels = 1,
    GroupsimMaxCellPixels = 64,
    GroupsimMaxMapPixels = 4096 * 4096
};

/* The map's colours as 0xRRGGBB, the key to the pictures: index 0 is an
   empty cell, then groups 1 to GroupsimMaxGroups. */
#define GROUPSIM_GROUP_COLOURS_RGB                                                                          \
    {                                                                                                       \
        0x000000, 0x0000FF, 0xA6CAF0, 0x00FFFF, 0xFFFF00, 0xFF0000, 0x008000, 0xFF00FF, 0xFF8000, 0x800080, \
            0x00FF00                                                                                        \
    }

/* The palettes: the panel's colours above, or the clear ones below, which
   stay apart under the common colour-vision deficiencies and in greyscale. */
enum { GroupsimPanelPalette = 0, GroupsimClearPalette = 1 };

/* The clear palette as 0xRRGGBB, indexed as GROUPSIM_GROUP_COLOURS_RGB:
   white empty cells, then groups 1 to 4 a dark indigo, a red, a teal and an
   amber, each a step lighter than the one before, then six more. */
#define GROUPSIM_CLEAR_GROUP_COLOURS_RGB                                                                    \
    {                                                                                                       \
        0xFFFFFF, 0x2D1E8F, 0xD1343A, 0x2AA89A, 0xEFC000, 0xFF55FF, 0x9900FF, 0x00FF99, 0x771155, 0xCC7700, \
            0x4466AA                                                                                        \
    }

/* In both palettes a cell of five pixels a side or more has a black ring,
   and the panel's map of a world that does not fill its 400 x 400 pixels is
   centred in a margin of this grey, which no group or empty cell has. */
#define GROUPSIM_RING_RGB 0x000000
#define GROUPSIM_MARGIN_RGB 0xA0A0A4

/* One round's column of the chart: the round number and the group counts
   before (GroupStats row 2) and after (row 1) it, indexed by group. */
typedef struct GroupsimChartColumn {
    int32_t Round;
    int32_t Before[GroupsimMaxGroups + 1];
    int32_t After[GroupsimMaxGroups + 1];
} GroupsimChartColumn;

/* Receives a picture file's bytes, in pieces. */
typedef struct GroupsimPngSink {
    void (*Write)(void* context, const char* data, size_t size); /* null: picture not wanted */
    void* Context;
} GroupsimPngSink;

/* What the views need to draw the pictures a run leaves: the final world,
   and the chart's columns since its frame was last drawn, in drawing order. */
typedef struct GroupsimPictureRequest {
    int32_t Width;
    int32_t Height;
    int32_t Population; /* the number of agents */
    int32_t GroupCount;
    const int32_t* CellGroups; /* Width x Height, cell (X, Y) at (X - 1) * Height + (Y - 1); 0: empty */
    const GroupsimChartColumn* Columns;
    size_t ColumnCount;
    GroupsimPngSink Map;
    GroupsimPngSink Chart;
    int32_t CellPixels; /* the map's pixels a cell; GroupsimPanelCellPixels for the panel's map */
    int32_t Palette;    /* GroupsimPanelPalette or GroupsimClearPalette, for the map and the chart */
} GroupsimPictureRequest;

/* Returns 0 when every wanted picture was written; otherwise writes a
   one-line reason, cut to errorSize, into error and returns nonzero. */
typedef int (*GroupsimDrawPictures)(const GroupsimPictureRequest* request, char* error, size_t errorSize);

int groupsim_draw_pictures_v4(const GroupsimPictureRequest* request, char* error, size_t errorSize);

/* Layout 3, the request before the pictures had a palette, which the library
   still takes from callers built for it; their pictures are the panel's. */
typedef struct GroupsimPictureRequestV3 {
    int32_t Width;
    int32_t Height;
    int32_t Population;
    int32_t GroupCount;
    const int32_t* CellGroups;
    const GroupsimChartColumn* Columns;
    size_t ColumnCount;
    GroupsimPngSink Map;
    GroupsimPngSink Chart;
    int32_t CellPixels;
} GroupsimPictureRequestV3;

int groupsim_draw_pictures_v3(const GroupsimPictureRequestV3* request, char* error, size_t errorSize);

/* Layout 2, the request before the map had a scale, which the library still
   takes from callers built for it; their map is the panel's. */
typedef struct GroupsimPictureRequestV2 {
    int32_t Width;
    int32_t Height;
    int32_t Population;
    int32_t GroupCount;
    const int32_t* CellGroups;
    const GroupsimChartColumn* Columns;
    size_t ColumnCount;
    GroupsimPngSink Map;
    GroupsimPngSink Chart;
} GroupsimPictureRequestV2;

int groupsim_draw_pictures_v2(const GroupsimPictureRequestV2* request, char* error, size_t errorSize);

/* The run as an animated GIF, written as the run goes: the library keeps the
   map and the chart as the window shows them, and draws and encodes a frame,
   the two side by side, at each phase start and each round's end. What it
   keeps does not grow with the number of rounds. Each function's name
   carries the version of its arguments' layout. */
#define GROUPSIM_ANIMATION_OPEN "groupsim_animation_open_v2"
#define GROUPSIM_ANIMATION_PALETTE "groupsim_animation_palette_v1"
#define GROUPSIM_ANIMATION_PHASE "groupsim_animation_phase_v1"
#define GROUPSIM_ANIMATION_ROUND "groupsim_animation_round_v1"
#define GROUPSIM_ANIMATION_FINISH "groupsim_animation_finish_v1"
#define GROUPSIM_ANIMATION_CLOSE "groupsim_animation_close_v1"

/* Receives a file's bytes, in pieces. Returns 0 when it took them; anything
   else fails the call that wrote them. */
typedef struct GroupsimByteSink {
    int (*Write)(void* context, const char* data, size_t size);
    void* Context;
} GroupsimByteSink;

/* The world at one moment of a run. */
typedef struct GroupsimWorldState {
    int32_t Width;
    int32_t Height;
    int32_t Population; /* the number of agents */
    int32_t GroupCount;
    const int32_t* CellGroups; /* Width x Height, cell (X, Y) at (X - 1) * Height + (Y - 1); 0: empty */
} GroupsimWorldState;

typedef struct GroupsimAnimation GroupsimAnimation;

/* An animation frame's delay in milliseconds. GIF keeps it in hundredths of
   a second, in 16 bits: the options take multiples of the step from the
   least to the most, each shown exactly as asked. */
enum {
    GroupsimDefaultFrameDelayMs = 200,
    GroupsimFrameDelayStepMs = 10,
    GroupsimMinFrameDelayMs = 10,
    GroupsimMaxFrameDelayMs = 655350
};

/* The functions below that return int return 0 on success; otherwise they
   write a one-line reason, cut to errorSize, into error and return nonzero,
   and the animation takes no more frames. */

/* Starts an animation whose every frame shows for frameDelayMs milliseconds
   (0..GroupsimMaxFrameDelayMs, kept in hundredths of a second, halves
   rounded up), its map drawn cellPixels pixels a cell (as CellPixels of a
   picture request; the first phase's world then fixes the frames' size).
   Returns null on failure, with the reason in error. */
typedef GroupsimAnimation* (*GroupsimAnimationOpen)(int32_t frameDelayMs, int32_t cellPixels,
                                                    GroupsimByteSink sink, char* error, size_t errorSize);
/* Draws every frame in the palette given (GroupsimPanelPalette until then);
   only before the first phase. */
typedef int (*GroupsimAnimationPalette)(GroupsimAnimation* animation, int32_t palette, char* error,
                                        size_t errorSize);
/* A phase has started: its world is set up and drawn, the chart's frame drawn. */
typedef int (*GroupsimAnimationPhase)(GroupsimAnimation* animation, const GroupsimWorldState* world,
                                      char* error, size_t errorSize);
/* A round has ended: `world` as it left it, and the chart's column for it. */
typedef int (*GroupsimAnimationRound)(GroupsimAnimation* animation, const GroupsimWorldState* world,
                                      const GroupsimChartColumn* column, char* error, size_t errorSize);
/* Ends the file; needs a phase first. */
typedef int (*GroupsimAnimationFinish)(GroupsimAnimation* animation, char* error, size_t errorSize);
/* Frees the animation, finished or not; the sink of an unfinished one hears nothing more. */
typedef void (*GroupsimAnimationClose)(GroupsimAnimation* animation);

GroupsimAnimation* groupsim_animation_open_v2(int32_t frameDelayMs, int32_t cellPixels, GroupsimByteSink sink,
                                              char* error, size_t errorSize);
/* The panel's map, for callers built before the map had a scale. */
GroupsimAnimation* groupsim_animation_open_v1(int32_t frameDelayMs, GroupsimByteSink sink, char* error,
                                              size_t errorSize);
int groupsim_animation_palette_v1(GroupsimAnimation* animation, int32_t palette, char* error,
                                  size_t errorSize);
int groupsim_animation_phase_v1(GroupsimAnimation* animation, const GroupsimWorldState* world, char* error,
                                size_t errorSize);
int groupsim_animation_round_v1(GroupsimAnimation* animation, const GroupsimWorldState* world,
                                const GroupsimChartColumn* column, char* error, size_t errorSize);
int groupsim_animation_finish_v1(GroupsimAnimation* animation, char* error, size_t errorSize);
void groupsim_animation_close_v1(GroupsimAnimation* animation);

#ifdef __cplusplus
}
#endif

#endif
