# make        installs missing packages, builds everything, lays out build/game; starts nothing
# make run    the same, then starts the game from build/game
# make test   the same, then every test: headless, window tests (each starts its own
#             Xvfb) and the fuzz runner (tests/fuzz/run.sh, ~20 s per target)
# make bench  builds and runs the benchmarks
# make soak   the same as make, then the long network soak (tests/soak/soak.sh, ~14 min):
#             two games through tov-relay on a bad network and a hostile storm
# make master the same as make, then starts the master server tov-master in the
#             foreground (its log on standard output; Ctrl-C stops it).
#             Options after MASTER_ARGS=, e.g. make master MASTER_ARGS="--help"
# make install    the same as make, then installs into PREFIX (default /usr/local; DESTDIR honoured);
#             LAYOUT=games or plain overrides the layout chosen by prefix (packaging/install.cmake)
# make uninstall  removes what the last make install put down (listed in build/installed_files.txt)
# make package    the same as make, then builds the Debian packages build/tov_*.deb (the game
#             and its tools) and build/tov-master_*.deb (the master server as a service);
#             MAINTAINER="Name <address>" puts the packager in place of the placeholder
# make replays-rerecord  records the replay fixtures of tests/replays anew (after a
#             deliberate change of the game's rules); ONLY=hard records just that one
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

.PHONY: all deps build run test bench soak master clean install uninstall package replays-rerecord

all: build

deps:
	@./tools/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	cd $(BUILD)/game && ./tov

test: build
	cd $(BUILD) && ctest --output-on-failure --timeout 900 -j$(JOBS)

bench: build
	./bench/run.sh $(BUILD)

soak: build
	./tests/soak/soak.sh $(BUILD) full

master: build
	./$(BUILD)/tov-master $(MASTER_ARGS)

install: build
	DESTDIR="$(DESTDIR)" TOV_LAYOUT="$(LAYOUT)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip
	sed 's|^|$(DESTDIR)|' $(BUILD)/install_manifest.txt > $(BUILD)/installed_files.txt

uninstall:
	cmake -DMANIFEST="$(BUILD)/installed_files.txt" -P packaging/uninstall.cmake

package: build
	@if [ -n "$(MAINTAINER)" ]; then cmake -B $(BUILD) -DTOV_MAINTAINER="$(MAINTAINER)" >/dev/null && cmake --build $(BUILD) -j$(JOBS); fi
	cd $(BUILD) && cpack
replays-rerecord: build
	$(BUILD)/tools/replay/tov-replay -C $(BUILD)/game --record-fixtures $(CURDIR)/tests/replays $(if $(ONLY),--only $(ONLY))

clean:
	rm -rf $(BUILD)
