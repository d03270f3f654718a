# Set-up, build and test in one place; every target installs what is missing first.
BUILD        ?= build
BUILD_ASAN   ?= build-asan
BUILD_TSAN   ?= build-tsan
BUILD_FUZZ   ?= build-fuzz
BUILD_WIN    ?= build-win
BUILD_WIN_GUI ?= build-win-gui
JOBS         ?= $(shell nproc)
SECONDS      ?= 60
PREFIX       ?= /usr/local

CMAKE_FLAGS  = -DCMAKE_BUILD_TYPE=Release

.PHONY: all deps build run test test-unprivileged test-windows windows-build windows-gui-build windows-zip windows-installer \
        bench bench-e2e test-sanitize test-thread fuzz install uninstall package format clean

all: build

deps:
	@tools/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY$$QT_QPA_PLATFORM" ]; then \
	    echo "make run: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); convert with $(BUILD)/cli/quillognt-convert, or start the window on a virtual display: xvfb-run $(BUILD)/app/quillognt" >&2; \
	    exit 1; \
	fi
	$(BUILD)/app/quillognt

# The archive's tests run on SQLite and on a throwaway PostgreSQL server started for the run.
WITH_POSTGRES = $(CURDIR)/tools/with-postgres

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen $(WITH_POSTGRES) ctest --output-on-failure -j $(JOBS)

# Permission cases cannot fail for root; when root runs the tests, run them once more
# as an unprivileged user so they are exercised too.
test-unprivileged: build
	@if [ "$$(id -u)" -eq 0 ]; then \
	    for t in quillognt_core_tests quillognt_cli_tests; do \
	        setpriv --reuid=65534 --regid=65534 --clear-groups \
	            $(BUILD)/tests/$$t --gtest_filter='*Unreadable*:*NotWritable*' || exit 1; \
	    done; \
	else echo "not root: the permission cases ran in make test"; fi

# The core, the command line, genlog and the Qt-free tests for Windows, cross-built with
# MinGW-w64 (with libxlsxwriter, SQLite, libpq and the date library from Debian's sources,
# tools/xlsxwriter-mingw, tools/sqlite-mingw, tools/libpq-mingw and tools/date-mingw, and
# the zones' rules from Debian's tzdata source beside the programs, tools/tzdata-windows)
# and run under Wine; then the Windows converter's bytes are compared with the Linux build's.
WIN_STAGE = $(abspath $(BUILD_WIN))/stage

# The server archive on Windows links libpq for Windows, a DLL with OpenSSL inside for its
# TLS (tools/openssl-mingw) that goes beside the programs (tools/libpq-mingw); QUILLOGNT_WINDOWS_SERVER_ARCHIVE=0 builds the Windows
# programs without it, and they then say that they have no PostgreSQL client library.
QUILLOGNT_WINDOWS_SERVER_ARCHIVE ?= 1
export QUILLOGNT_WINDOWS_SERVER_ARCHIVE
ifeq ($(QUILLOGNT_WINDOWS_SERVER_ARCHIVE),1)
WIN_PQ = pq=$$(tools/libpq-mingw) && pq_flags="-DCMAKE_DISABLE_FIND_PACKAGE_PostgreSQL=OFF -DPostgreSQL_INCLUDE_DIR=$$pq/include -DPostgreSQL_LIBRARY=$$pq/lib/libpq.dll.a" &&
else
WIN_PQ = pq_flags=-DCMAKE_DISABLE_FIND_PACKAGE_PostgreSQL=ON &&
endif

# The date library for the zones' rules, and the rules themselves, put beside every program.
WIN_ZONES = date=$$(tools/date-mingw) && zones=$$(tools/tzdata-windows) && \
	zone_flags="-Ddate_DIR=$$date/lib/cmake/date -DQUILLOGNT_ZONE_RULES=$$zones/tzdata" &&

windows-build:
	@tools/install-windows-deps
	tools/stage-windows-deps $(BUILD_WIN)
	@xlsx=$$(tools/xlsxwriter-mingw) && sqlite=$$(tools/sqlite-mingw) && $(WIN_PQ) $(WIN_ZONES) \
	cmake -S . -B $(BUILD_WIN) --toolchain cmake/mingw-w64-x86_64.cmake \
	    -DCMAKE_BUILD_TYPE=Release -DQUILLOGNT_GUI=OFF -DQUILLOGNT_BENCH=OFF \
	    -DGTest_DIR=$(WIN_STAGE)/lib/cmake/GTest -DCLI11_DIR=$(WIN_STAGE)/lib/cmake/CLI11 \
	    -DTOMLPLUSPLUS_INCLUDE_DIR=$(WIN_STAGE)/include \
	    -DXLSXWRITER_INCLUDE_DIR="$$xlsx/include" -DXLSXWRITER_LIBRARY="$$xlsx/lib/libxlsxwriter.a" \
	    -DSQLite3_INCLUDE_DIR="$$sqlite/include" -DSQLite3_LIBRARY="$$sqlite/lib/libsqlite3.a" \
	    $$pq_flags $$zone_flags
	cmake --build $(BUILD_WIN) -j $(JOBS)

# The window and its tests for Windows, against Qt for Windows made from Debian's own Qt
# sources (tools/qt-mingw: about half an hour the first time, then taken from its cache).
windows-gui-build: windows-build
	@QUILLOGNT_WINDOWS_GUI=1 tools/install-windows-deps
	@qt=$$(tools/qt-mingw) && xlsx=$$(tools/xlsxwriter-mingw) && sqlite=$$(tools/sqlite-mingw) && \
	$(WIN_PQ) $(WIN_ZONES) \
	cmake -S . -B $(BUILD_WIN_GUI) --toolchain "$$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
	    -DQT_CHAINLOAD_TOOLCHAIN_FILE=$(abspath cmake/mingw-w64-x86_64-qt.cmake) \
	    -DCMAKE_BUILD_TYPE=Release -DQUILLOGNT_BENCH=OFF \
	    -DGTest_DIR=$(WIN_STAGE)/lib/cmake/GTest -DCLI11_DIR=$(WIN_STAGE)/lib/cmake/CLI11 \
	    -DTOMLPLUSPLUS_INCLUDE_DIR=$(WIN_STAGE)/include \
	    -DXLSXWRITER_INCLUDE_DIR="$$xlsx/include" -DXLSXWRITER_LIBRARY="$$xlsx/lib/libxlsxwriter.a" \
	    -DSQLite3_INCLUDE_DIR="$$sqlite/include" -DSQLite3_LIBRARY="$$sqlite/lib/libsqlite3.a" \
	    $$pq_flags $$zone_flags && \
	WINEPATH="$$(tools/windows-dll-path "$$qt")" \
	    cmake --build $(BUILD_WIN_GUI) -j $(JOBS) --target quillognt quillognt_gui_tests quillognt_chart_tests

# Under Wine offscreen the window's fonts measure wider than on Windows, so a test of
# whether a caption fits its room says nothing there.
WINE_GUI_UNMEASURED := ^PeriodSave.TheChoiceStandsInTheFreeCornerAndStartsAtTheRecordTable$$

test-windows: build windows-installer
	cd $(BUILD_WIN) && QUILLOGNT_WINE_LOCALE=de_DE.UTF-8 $(CURDIR)/tools/wine-server run \
	    env -u QUILLOGNT_WINE_LOCALE $(CURDIR)/tools/wine-server run \
	    $(WITH_POSTGRES) ctest --output-on-failure -j $(JOBS)
	tools/windows-console-checks $(BUILD_WIN)
	$(WITH_POSTGRES) tools/compare-windows-bytes $(BUILD) $(BUILD_WIN)
	$(WITH_POSTGRES) tools/windows-tls-check $(BUILD_WIN)
	cd $(BUILD_WIN_GUI) && WINEPATH="$$($(CURDIR)/tools/windows-dll-path "$$($(CURDIR)/tools/qt-mingw)")" \
	    $(CURDIR)/tools/wine-server run $(WITH_POSTGRES) ctest --output-on-failure -j $(JOBS) \
	    -R '^(Window|GaugeWidget|Languages|AboutBox|RealAboutBox|RealDialogs|Chart|SystemLocale|ArchiveWindowTest|Quality|LogBook|PeriodSave|Report)' \
	    -E '$(WINE_GUI_UNMEASURED)'
	tools/windows-window-check $(BUILD_WIN)/quillognt-windows.zip $(BUILD) $(BUILD_WIN)/windows-window.png \
	    $(BUILD_WIN_GUI)
	tools/windows-installer-check $(BUILD_WIN)/quillognt-setup-*.exe $(BUILD_WIN)/quillognt-windows.zip \
	    $(BUILD_WIN_GUI) $(BUILD)

# quillognt.exe with Qt's DLLs and plugins, quillognt-convert.exe, the README and the licence
# texts, in one zip that runs wherever it is unpacked.
windows-zip: windows-gui-build
	tools/windows-zip $(BUILD_WIN_GUI) $(BUILD_WIN) $(BUILD_WIN)/quillognt-windows.zip

# The setup program, made with NSIS from exactly the zip's files:
# $(BUILD_WIN)/quillognt-setup-VERSION.exe (the version of the window's build).
windows-installer: windows-zip
	rm -f $(BUILD_WIN)/quillognt-setup-*.exe
	tools/windows-installer $(BUILD_WIN)/quillognt-windows.zip $(BUILD_WIN_GUI) $(BUILD_WIN)

bench: build
	$(BUILD)/bench/quillognt-bench
	QT_QPA_PLATFORM=offscreen $(BUILD)/bench/quillognt-chart-bench
	QT_QPA_PLATFORM=offscreen $(BUILD)/bench/quillognt-window-bench
	bench/e2e.sh $(BUILD)
	$(WITH_POSTGRES) bench/archive-engines.sh $(BUILD)

bench-e2e: build
	bench/e2e.sh $(BUILD)

# clang's UBSan also checks pointer arithmetic that GCC's lets pass.
test-sanitize:
	@QUILLOGNT_FUZZ_DEPS=1 tools/install-deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_ASAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLOGNT_SANITIZE=ON -DQUILLOGNT_BENCH=OFF
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	cd $(BUILD_ASAN) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
	    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 $(WITH_POSTGRES) ctest --output-on-failure -j $(JOBS)

# The threads of a conversion, a batch and the window's save under the thread sanitizer.
test-thread:
	@QUILLOGNT_FUZZ_DEPS=1 tools/install-deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLOGNT_SANITIZE_THREAD=ON -DQUILLOGNT_BENCH=OFF
	cmake --build $(BUILD_TSAN) -j $(JOBS)
	cd $(BUILD_TSAN) && QT_QPA_PLATFORM=offscreen \
	    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tools/tsan-suppressions.txt \
	    $(WITH_POSTGRES) ctest --output-on-failure -j $(JOBS)

fuzz:
	@QUILLOGNT_FUZZ_DEPS=1 tools/install-deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DQUILLOGNT_FUZZ=ON -DQUILLOGNT_GUI=OFF -DQUILLOGNT_BENCH=OFF -DQUILLOGNT_TESTS=OFF
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzzers quillognt-genlog
	fuzz/run.sh $(BUILD_FUZZ) $(SECONDS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of what make install installs, with the prefix /usr:
# $(BUILD)/quillognt_VERSION-1_ARCH.deb. tools/check-package installs and tries it.
package: build
	@QUILLOGNT_PACKAGE_DEPS=1 tools/install-deps
	rm -f $(BUILD)/quillognt_*.deb
	cd $(BUILD) && cpack -G DEB

uninstall:
	@if [ -f $(BUILD)/install_manifest.txt ]; then \
	    xargs -d '\n' rm -fv < $(BUILD)/install_manifest.txt; \
	else echo "nothing installed from $(BUILD) (no install_manifest.txt)"; fi

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_TSAN) $(BUILD_FUZZ) $(BUILD_WIN) $(BUILD_WIN_GUI)
