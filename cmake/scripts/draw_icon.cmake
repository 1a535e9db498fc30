# Draws one of the installed page's icons from the SVG and makes it small: a
# palette of at most 256 colours (pngquant), compressed again (zopflipng).
#
#   cmake -DRSVG_CONVERT=... -DPNGQUANT=... -DZOPFLIPNG=... -DSVG=... -DOUTPUT=...
#         -DDRAWING=--width,192,--height,192 -P draw_icon.cmake

string(REPLACE "," ";" drawing "${DRAWING}")

set(drawn ${OUTPUT}.drawn.png)
set(quantized ${OUTPUT}.quantized.png)
execute_process(COMMAND ${RSVG_CONVERT} ${drawing} --format png --output ${drawn} ${SVG} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${PNGQUANT} --quality 80-100 --speed 1 --strip --force --output ${quantized} ${drawn}
                COMMAND_ERROR_IS_FATAL ANY)
# Its default iterations: more (-m) saves 6 bytes of the 512 px icon's
# 7.5 KB, for two and a half times the time, in each build of the site.
execute_process(COMMAND ${ZOPFLIPNG} -y ${quantized} ${OUTPUT} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${drawn} ${quantized})
