#pragma once

// The library: the image object, BMP reading and writing with their
// statuses and options, pixel buffers, header inspection, copies, the grey
// colour table, rescaling, thread counts, the warnings switch and the
// version. The std::filesystem::path forms of reading and writing are in
// "tamrik/bmp_paths.h", the plumbing beneath the operations in
// "tamrik/bmp_lowlevel.h"; neither is included here.

#include "tamrik/bmp_headers.h"
#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"
#include "tamrik/copies.h"
#include "tamrik/grayscale_palette.h"
#include "tamrik/header_inspection.h"
#include "tamrik/pixel.h"
#include "tamrik/pixel_buffers.h"
#include "tamrik/rescale.h"
#include "tamrik/resolution.h"
#include "tamrik/status.h"
#include "tamrik/threads.h"
#include "tamrik/version.h"
#include "tamrik/warnings.h"
