find_package(Threads REQUIRED)
# The crawl engine and tarvine-crawl need wx's base library alone; the windows need its core too.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS base)
set(TARVINE_WX_BASE_LIBRARIES ${wxWidgets_LIBRARIES})
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
find_package(CURL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ONIG REQUIRED IMPORTED_TARGET oniguruma)
pkg_check_modules(UCHARDET REQUIRED IMPORTED_TARGET uchardet)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash) # digests of the URLs a crawl met
find_package(OpenSSL REQUIRED) # SHA-256 of the saved contents
find_package(LibXml2 REQUIRED) # sitemaps
find_package(ZLIB REQUIRED) # gzip-compressed sitemaps
# The sanitizers bring allocators of their own; every other build allocates through jemalloc.
if(NOT TARVINE_SANITIZE AND NOT TARVINE_TSAN AND NOT TARVINE_FUZZ)
  pkg_check_modules(JEMALLOC REQUIRED IMPORTED_TARGET jemalloc)
endif()

# wx has no imported target with this CMake: interface targets carry its flags, so a library
# that needs wx links tarvine::wxbase (strings, threads, files, events) or tarvine::wx (windows
# too) and nothing else. Both compile with the same flags: a program may link both kinds.
add_library(tarvine_wxbase INTERFACE)
target_include_directories(tarvine_wxbase SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(tarvine_wxbase INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(tarvine_wxbase INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(tarvine_wxbase INTERFACE ${TARVINE_WX_BASE_LIBRARIES} Threads::Threads)
add_library(tarvine::wxbase ALIAS tarvine_wxbase)
add_library(tarvine_wx INTERFACE)
target_link_libraries(tarvine_wx INTERFACE tarvine_wxbase ${wxWidgets_LIBRARIES})
add_library(tarvine::wx ALIAS tarvine_wx)

if(TARVINE_TESTS)
  find_package(GTest REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  find_package(nlohmann_json 3.10 REQUIRED) # reads the JSON Lines report back
endif()
if(TARVINE_BENCH)
  find_package(benchmark REQUIRED)
endif()

# A precompiled <wx/wx.h> saves seconds on every file that includes wx.
function(tarvine_wx_pch target)
  target_precompile_headers(${target} PRIVATE <wx/wx.h>)
endfunction()

# The same for a library of wx's base alone: the window headers would tie it to wx core.
function(tarvine_wxbase_pch target)
  target_precompile_headers(${target} PRIVATE <wx/string.h> <wx/arrstr.h> <wx/thread.h>
                            <wx/filename.h>)
endfunction()

# A library whose sources are the .cpp files of its folder.
function(tarvine_folder_library name)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources) # a folder still being written
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  tarvine_wxbase_pch(${name})
  tarvine_strict_warnings(${name})
endfunction()

# A crawling program allocates through jemalloc where the build allows it: a crawl makes millions
# of small allocations from many threads, which it serves faster than the C library. The
# program's main file includes downloader/util/mallocconf.h, which sets it up.
function(tarvine_crawl_allocator target)
  if(TARGET PkgConfig::JEMALLOC)
    target_link_libraries(${target} PRIVATE PkgConfig::JEMALLOC)
    target_compile_definitions(${target} PRIVATE TARVINE_JEMALLOC)
  endif()
endfunction()
