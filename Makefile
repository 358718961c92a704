# The two commands of the README: `make run` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
# Installing and packaging configure other prefixes: each has a build of its
# own, so that build/ stays as `make run` left it.
INSTALL_BUILD ?= build-install
PACKAGE_BUILD ?= build-package
RUN_DIR    ?= run
# CMake's own variable, when set, says how many cores to use, as JOBS does.
JOBS       ?= $(or $(CMAKE_BUILD_PARALLEL_LEVEL),$(shell nproc 2>/dev/null || echo 2))
CMAKE_ARGS ?=

.PHONY: all build deps test-deps run test unit-test asan-test bench fuzz format tidy clean install package

all: build

# The CMake arguments go along, so that a build without a part (e.g.
# -DVANTOREL_DMX=OFF) does not install the packages of that part.
deps:
	@tools/install-deps.sh build $(CMAKE_ARGS)

test-deps:
	@tools/install-deps.sh test $(CMAKE_ARGS)

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Starts the strobe in a working directory of its own, seeded once with the
# default setup file.
run: build
	@mkdir -p $(RUN_DIR)
	@[ -e $(RUN_DIR)/DIREVO.DAT ] || cp share/DIREVO.DAT $(RUN_DIR)/DIREVO.DAT
	cd $(RUN_DIR) && ../$(BUILD)/vantorel $(ARGS)

test: test-deps build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)
	$(MAKE) asan-test

asan-test: test-deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_ARGS) -DCMAKE_BUILD_TYPE=Debug -DVANTOREL_SANITIZE=ON -DVANTOREL_BENCH=OFF >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --output-on-failure --no-tests=error -j $(JOBS)

# The DMX benchmark needs an olad of its own: its script starts one.
bench: test-deps build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; \
	  case $$b in */dmx_bench) bench/dmx_bench.sh $(BUILD) ;; *) $$b ;; esac; done

# Every fuzz target of fuzz/, built with libFuzzer, each for FUZZ_SECONDS.
fuzz:
	@tools/install-deps.sh fuzz $(CMAKE_ARGS)
	JOBS=$(JOBS) tools/fuzz.sh $(FUZZ_BUILD) $${FUZZ_SECONDS:-30} $(CMAKE_ARGS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.hpp')

tidy: build
	clang-tidy -p $(BUILD) --quiet $$(git ls-files 'app/*.cpp' 'console/*.cpp' 'pc/*.cpp' 'platform/*.cpp' 'host/*.cpp' 'lights/*.cpp' options.cpp main.cpp)

# Honours PREFIX and DESTDIR.
PREFIX ?= /usr/local
install: deps
	cmake -S . -B $(INSTALL_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	    -DVANTOREL_TESTS=OFF -DVANTOREL_BENCH=OFF $(CMAKE_ARGS) >/dev/null
	cmake --build $(INSTALL_BUILD) -j $(JOBS) --target vantorel
	DESTDIR=$(DESTDIR) cmake --install $(INSTALL_BUILD)

# The package is left in $(PACKAGE_BUILD)/.
package: deps
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
	    -DVANTOREL_TESTS=OFF -DVANTOREL_BENCH=OFF $(CMAKE_ARGS) >/dev/null
	cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target vantorel
	cd $(PACKAGE_BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(INSTALL_BUILD) $(PACKAGE_BUILD)
