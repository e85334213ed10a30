/* The one export of the TamrikBMPVector module, for hosts that load it. */
#ifndef TAMRIK_VEC2BMP_H
#define TAMRIK_VEC2BMP_H

#include <stdint.h>

#ifdef _WIN32
#define VEC2BMP_CALL __stdcall
typedef wchar_t vec2bmp_char;
#else
#define VEC2BMP_CALL
#ifdef __cplusplus
typedef char16_t vec2bmp_char;
#else
#include <uchar.h>
typedef char16_t vec2bmp_char;
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the point file at point_path (a 4-byte header, then one (x, y)
 * byte pair per point), draws each point as a 4 by 4 black square at
 * (2x, 2y) on a white 240 by 255 canvas and writes it as a 1-bit BMP file
 * of 8222 bytes to bmp_path. Both paths are null-terminated UTF-16.
 * Always returns 999; the file is the only product. */
int32_t VEC2BMP_CALL VEC2BMP(const vec2bmp_char* point_path, const vec2bmp_char* bmp_path);

typedef int32_t(VEC2BMP_CALL* vec2bmp_function)(const vec2bmp_char* point_path, const vec2bmp_char* bmp_path);

#ifdef __cplusplus
}
#endif

#endif
