# The static qtbase the Windows build links: Core, Gui, Widgets, Test, the
# Windows platform plugin and style. What the program does not use stays out.
set(BUILD_SHARED_LIBS OFF CACHE BOOL "")
set(CMAKE_BUILD_TYPE Release CACHE STRING "")
set(QT_BUILD_EXAMPLES OFF CACHE BOOL "")
set(QT_BUILD_TESTS OFF CACHE BOOL "")
set(QT_BUILD_BENCHMARKS OFF CACHE BOOL "")
foreach(feature opengl dynamicgl vulkan dbus network sql printsupport concurrent xml
                tabletevent icu direct2d direct3d11 direct3d12 fontconfig jpeg gif
                sql_sqlite openssl pkg_config)
  set(FEATURE_${feature} OFF CACHE BOOL "")
endforeach()
foreach(feature system_zlib system_pcre2 system_harfbuzz system_freetype system_png
                system_doubleconversion system_libb2)
  set(FEATURE_${feature} OFF CACHE BOOL "")
endforeach()
# Nothing in the program or its tests draws through these, and on Windows the
# fonts come from GDI or DirectWrite: the bundled FreeType (and with it the
# offscreen platform plugin, which needs it), Graphics View, and the ODF and
# Markdown readers and writers of QTextDocument.
foreach(feature freetype graphicsview textodfwriter textmarkdownreader textmarkdownwriter)
  set(FEATURE_${feature} OFF CACHE BOOL "")
endforeach()
