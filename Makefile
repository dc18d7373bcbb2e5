# The two entry points: `make test` and `make demo`. Each installs what is
# missing, configures and builds before doing its work.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all bootstrap configure build test demo bench clean

all: build

bootstrap:
	@tools/bootstrap.sh

configure: bootstrap
	@cmake -S . -B $(BUILD) -DTF_PYTHON="$$(tools/find_python.sh)" >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure

# Grades the example class in examples/ (see examples/demo.py).
demo: build
	@py="$$(tools/find_python.sh)" && \
	  PYTHONPATH="$(abspath $(BUILD))/python" "$$py" examples/demo.py --python "$$py"

# Builds the benchmark programs of bench/ (run them from build/).
bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target runner_bench class_bench rhai_bench

clean:
	rm -rf $(BUILD)
