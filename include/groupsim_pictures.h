/* The picture library's entry point. groupsim-cli loads the library at run
   time, only when a picture is asked for, so that a run without pictures
   never loads Qt; a plain C interface keeps that boundary narrow. */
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
#define GROUPSIM_PICTURES_ENTRY "groupsim_draw_pictures_v2"

enum { GroupsimMaxGroups = 10 };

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
} GroupsimPictureRequest;

/* Returns 0 when every wanted picture was written; otherwise writes a
   one-line reason, cut to errorSize, into error and returns nonzero. */
typedef int (*GroupsimDrawPictures)(const GroupsimPictureRequest* request, char* error, size_t errorSize);

int groupsim_draw_pictures_v2(const GroupsimPictureRequest* request, char* error, size_t errorSize);

#ifdef __cplusplus
}
#endif

#endif
