// The page's worker: carries out a run in the model's WebAssembly a slice
// at a time, so that the page's messages (pause, step, stop, speed) are
// taken between two slices, and sends the page what its display speed shows.
'use strict';

importScripts('drawing.js', 'groupsim-web.js');

// Agent by agent: the steps of about one screen refresh between two pictures.
const AgentSliceMs = 12;
// Round by round and at the end: the longest time between two looks at the messages.
const QuietSliceMs = 40;
// Agents visited between two looks at the clock.
const AgentsPerCheck = 64;
// The ints of one chart column: the round, then the counts before and after it (groups 0..10).
const ColumnInts = 23;
const ScenarioFolder = '/scenarios';

let engine = null;
let colours = [];
let run = null;
let textOutputs = [];  // the run's files that the module writes as text: {index, name}

// One run: its display speed, its state, and what the page has been sent of it.
function newRun(speed) {
  return {speed, state: 'running', chartFrames: 0, columnsSent: 0, awaitingDraw: false, workMs: 0};
}

// Hands the page's next slice to the event loop behind the messages already waiting.
const ticks = new MessageChannel();
ticks.port1.onmessage = () => slice();
function schedule() {
  ticks.port2.postMessage(null);
}

createGroupsimModule().then((module) => {
  engine = module;
  engine.FS.mkdir(ScenarioFolder);
  engine.FS.chdir(ScenarioFolder);
  for (let g = 0; g <= 10; ++g) colours.push(engine._groupsim_colour(g));
  const outputs = text(engine._groupsim_outputs());
  textOutputs = outputs
    .split('\n')
    .map((line) => line.split('\t'))
    .filter((fields) => fields[5] === 'text')
    .map(([index, name]) => ({index: Number(index), name}));
  postMessage({
    type: 'ready',
    colours,
    selections: text(engine._groupsim_selections()),
    fields: text(engine._groupsim_setting_fields()),
    settingNames: text(engine._groupsim_setting_names()).split('\n').filter((name) => name !== ''),
    outputs,
  });
});

function text(pointer) {
  return engine.UTF8ToString(pointer);
}

// Reads the options as groupsim-cli does; the scenario's text, if any, is
// first put where --scenario finds it. Returns the command's message, or ''.
function prepare(args, scenario) {
  engine._groupsim_clear_arguments();
  if (scenario) engine.FS.writeFile(scenario.name, scenario.text);
  for (const argument of args) addArgument(argument);
  return engine._groupsim_prepare() ? '' : text(engine._groupsim_message());
}

// Hands over the argument's UTF-8 with its length, so that a NUL in it stays part of the value.
function addArgument(argument) {
  const bytes = new TextEncoder().encode(argument);
  const pointer = engine._malloc(Math.max(bytes.length, 1));
  engine.HEAPU8.set(bytes, pointer);
  engine._groupsim_add_argument(pointer, bytes.length);
  engine._free(pointer);
}

function chartUpdate() {
  const frames = engine._groupsim_chart_frames();
  const count = engine._groupsim_chart_column_count();
  const reset = frames !== run.chartFrames;
  const from = reset ? 0 : run.columnsSent;
  const base = engine._groupsim_chart_columns() / 4;
  const columns = [];
  for (let c = from; c < count; ++c) {
    const ints = engine.HEAP32.subarray(base + c * ColumnInts, base + (c + 1) * ColumnInts);
    columns.push({round: ints[0], before: Array.from(ints.subarray(1, 12)), after: Array.from(ints.subarray(12, 23))});
  }
  run.chartFrames = frames;
  run.columnsSent = count;
  return {reset, columns};
}

function mapPixels() {
  const width = engine._groupsim_width();
  const height = engine._groupsim_height();
  const cells = engine.HEAP32.subarray(engine._groupsim_cells() / 4, engine._groupsim_cells() / 4 + width * height);
  return drawMap(cells, width, height, colours).rgba();
}

// What the page shows of the run as it stands; the map only where asked.
function sendUpdate(withMap) {
  const message = {
    type: 'update',
    state: run.state,
    round: engine._groupsim_round(),
    position: engine._groupsim_position(),
    groupCount: engine._groupsim_group_count(),
    population: engine._groupsim_population(),
    log: text(engine._groupsim_take_log()),
    chart: chartUpdate(),
  };
  if (withMap) {
    message.map = mapPixels();
    postMessage(message, [message.map.buffer]);
  } else {
    postMessage(message);
  }
}

// Visits agents, `perCall` at a time, for up to `ms`; with `toRoundEnd`
// none after one that ends a round or starts a phase. Whether the run goes on.
function visitAgents(ms, perCall, toRoundEnd) {
  const start = performance.now();
  const rows = engine._groupsim_counts_rows();
  let goesOn = true;
  do {
    goesOn = engine._groupsim_step_agents(perCall, toRoundEnd ? 1 : 0) !== 0;
  } while (goesOn && !(toRoundEnd && engine._groupsim_counts_rows() !== rows) && performance.now() - start < ms);
  run.workMs += performance.now() - start;
  return goesOn;
}

function slice() {
  if (!run || run.state !== 'running' || run.awaitingDraw) return;
  const frames = engine._groupsim_chart_frames();
  const rows = engine._groupsim_counts_rows();
  let goesOn;
  if (run.speed === 'agent') goesOn = visitAgents(AgentSliceMs, 1, false);
  else goesOn = visitAgents(QuietSliceMs, AgentsPerCheck, run.speed === 'round');
  if (!goesOn) return finish('done');
  const phaseStarted = engine._groupsim_chart_frames() !== frames;
  const shown = run.speed === 'agent' || (run.speed === 'round' && engine._groupsim_counts_rows() !== rows);
  sendUpdate(shown || phaseStarted);
  if (shown) {
    run.awaitingDraw = true;  // the next slice once the page has drawn this one
  } else {
    schedule();
  }
}

function finish(state) {
  run.state = state;
  sendUpdate(true);
  postMessage({
    type: 'finished',
    state,
    workMs: run.workMs,
    texts: Object.fromEntries(textOutputs.map(({index, name}) => [name, text(engine._groupsim_output_text(index))])),
  });
}

const handlers = {
  check({args, scenario}) {
    postMessage({type: 'checked', message: prepare(args, scenario)});
  },
  start({args, scenario, speed}) {
    const message = prepare(args, scenario) || (engine._groupsim_start() ? '' : text(engine._groupsim_message()));
    if (message) {
      postMessage({type: 'refused', message});
      return;
    }
    run = newRun(speed);
    postMessage({type: 'started', command: text(engine._groupsim_command())});
    schedule();
  },
  pause() {
    if (!run || run.state !== 'running') return;
    run.state = 'paused';
    run.awaitingDraw = false;
    sendUpdate(true);
  },
  resume() {
    if (!run || run.state !== 'paused') return;
    run.state = 'running';
    schedule();
  },
  // Paused: the next agent agent by agent, else the rest of the round going on (or of the next).
  step() {
    if (!run || run.state !== 'paused') return;
    const start = performance.now();
    const goesOn = run.speed === 'agent' ? engine._groupsim_step_agents(1, 0) : engine._groupsim_step_round();
    run.workMs += performance.now() - start;
    if (!goesOn) return finish('done');
    sendUpdate(true);
  },
  stop() {
    if (!run || (run.state !== 'running' && run.state !== 'paused')) return;
    engine._groupsim_stop();
    finish('stopped');
  },
  speed({speed}) {
    if (!run) return;
    run.speed = speed;
    if (run.state === 'running' && !run.awaitingDraw) schedule();
  },
  drawn() {
    if (!run || !run.awaitingDraw) return;
    run.awaitingDraw = false;
    schedule();
  },
};

onmessage = (event) => {
  const handler = handlers[event.data.type];
  if (handler) handler(event.data);
};
