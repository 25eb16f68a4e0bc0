// The page: the panel's selections and the settings beyond it, the run's
// controls, and what the worker sends of the run. Settings become the
// options of groupsim-cli, which the model's own parsers read in the
// worker; the address holds them too, under the options' names without
// their dashes, with `scenario` holding a scenario file's text, and the
// page's own `run` to start at once and `display` for the display speed.
// A run is its settings as [name, value] pairs and the scenario file they read.
// The page sets up a world of the settings as they stand, and again after
// each change of them, so that what it shows is always of those settings.
'use strict';

const $ = (id) => document.getElementById(id);

// The settings beyond the panel that are text fields named as their options.
// A scenario from the address or the text box is read as a file of this name.
const DefaultScenarioName = 'scenario.toml';
// The address's parameters that are the page's own: `run` starts the run at
// once, `display` chooses the display speed.
const PageParameters = ['run', 'display'];

// Opened from a file, the browser would refuse the worker: the page says how to open it instead.
const fromFile = location.protocol === 'file:';
const worker = fromFile ? {postMessage() {}} : new Worker('worker.js');
// Waits this long after a change of the settings before setting up their world.
const SettingsPauseMs = 150;
let palettes = {};  // 0xRRGGBB by group, 0 for an empty cell, by palette's name
let colours = [];  // those of the palette chosen
let selections = [];
let settingNames = [];  // the settings that the address may name, from the model's table
let textOptions = ['seed'];  // the settings typed into a field of their own name, from the same table
// A selection's value from the address that is none of its items: the run
// takes it until one of the items is chosen. A typed threshold is in its field.
const offPanel = {};
// The item checked before a scenario or a typed threshold took its selection's place.
const replacedItem = {};
let scenarioName = DefaultScenarioName;
let chart = null;
let chartColumns = [];  // the chart's columns since its frame was last drawn
let chartShape = {groupCount: 0, population: 0};
let shownRun = null;  // the run on screen, for its link
const askedRuns = [];  // the runs asked of the worker, in turn, until each is set up or refused
let downloads = [];   // the object URLs of the run's files
let outputs = [];  // the run's files that the page offers, from the model's table of outputs
let fields = [];  // the settings' fields beside the panel, from the model's table
let descriptions = {};  // each setting's plain description, by its name
let setupTimer = 0;  // a setup waiting for the settings to rest
let settingsChanged = false;  // since the world on screen was set up
let historyChart = null;  // the history chart: {rows, plot}
let historyTimer = 0;  // a drawing of the history waiting
const HistoryDrawMs = 250;
let groupCount = 0;  // of the world on screen

function setRunState(state) {
  document.body.dataset.runState = state;
  const active = state === 'running' || state === 'paused';
  $('setup').disabled = false;
  $('start').disabled = active;
  $('go-once').disabled = state === 'running';
  $('pause').disabled = !active;
  $('pause').textContent = state === 'paused' ? 'Resume' : 'Pause';
  $('step').disabled = state !== 'paused';
  $('stop').disabled = !active;
}

function showMessage(text) {
  $('message').textContent = text;
}

// The controls of a setting: its field, or its radio buttons.
function settingControls(name) {
  const field = $(name);
  return field ? [field] : [...radios(name)];
}

function clearFieldErrors() {
  for (const error of document.querySelectorAll('.field-error')) {
    error.hidden = true;
    error.textContent = '';
  }
  for (const control of document.querySelectorAll('[aria-invalid]')) control.removeAttribute('aria-invalid');
}

// A refusal of the model as the command words it, and beside the setting
// it names the same in plain words, the setting's controls marked invalid.
function showRefusal(message, run) {
  showMessage(message);
  clearFieldErrors();
  const named = /^--([a-z-]+)[: ]/.exec(message);
  if (!named) return;
  let name = named[1];
  const given = run?.options.find(([option]) => option === name)?.[1] ?? '';
  if (name === 'threshold' && $('threshold-value').value !== '') name = 'threshold-value';
  const error = $(`error-${name}`);
  if (!error) return;
  error.textContent = plainRefusal(name, given, message);
  error.hidden = false;
  for (const control of settingControls(name)) control.setAttribute('aria-invalid', 'true');
}

function plainRefusal(name, value, message) {
  const quoted = `“${value}”`;
  if (name === 'scenario') return `The scenario cannot be read: ${message.replace(/^--scenario: /, '')}`;
  if (name === 'seed') return `The seed ${quoted} is not a whole number from 0 to 4294967295. Leave it empty for one chosen at random.`;
  const selection = selections.find((s) => s.name === name);
  if (selection) return `${quoted} is none of the ${selection.caption} buttons: choose one.`;
  const field = fields.find((f) => (f.selection ? `${f.name}-value` : f.name) === name);
  if (!field) return message;
  const range = field.belowMost
    ? `from ${field.least} up to, but not including, ${field.most}`
    : `from ${field.least} to ${field.most}`;
  const wanted = {
    world: `two whole numbers ${range}, the width, an x and the height, as 100x100`,
    'threshold-value': `a number ${range}, or empty for the Threshold buttons`,
  }[name] ?? (field.type === 'whole number' ? `a whole number ${range}` : `a number ${range}`);
  return `${field.caption}: ${quoted} is not ${wanted}.`;
}

// The panel's radio groups, from the model's own table of selections.
function buildSelections(text) {
  selections = text
    .split('\n')
    .filter((line) => line !== '')
    .map((line) => {
      const [name, caption, defaultIndex, ...items] = line.split('\t');
      return {name, caption, defaultIndex: Number(defaultIndex), items};
    });
  for (const selection of selections) {
    const group = document.createElement('fieldset');
    group.id = `group-${selection.name}`;
    const legend = document.createElement('legend');
    legend.textContent = selection.caption;
    group.append(legend, describedBy(group, selection.name), fieldError(selection.name));
    selection.items.forEach((item, index) => {
      const label = document.createElement('label');
      const radio = document.createElement('input');
      radio.type = 'radio';
      radio.name = selection.name;
      radio.value = item;
      radio.checked = index === selection.defaultIndex;
      radio.addEventListener('change', () => {
        chooseItem(selection.name);
        settingsChange();
      });
      label.append(radio, ` ${item}`);
      group.append(label);
    });
    const note = document.createElement('p');
    note.className = 'note';
    note.id = `note-${selection.name}`;
    note.hidden = true;
    group.append(note);
    $('selections').append(group);
  }
}

// The setting's description, from the model's table, for `control`: shown
// under it and read with it.
function describedBy(control, name) {
  const description = document.createElement('p');
  description.className = 'description';
  description.id = `describe-${name}`;
  description.textContent = descriptions[name] ?? '';
  control.setAttribute('aria-describedby', `describe-${name} error-${name}`);
  return description;
}

// Where a refusal of the setting is said, beside its control.
function fieldError(name) {
  const error = document.createElement('p');
  error.className = 'field-error';
  error.id = `error-${name}`;
  error.hidden = true;
  return error;
}

// The fields beyond the panel, from the model's table of options. A panel
// selection that takes other values too has its field beside its radio group's name.
function buildFields(text) {
  const inputModes = {'whole number': 'numeric', decimal: 'decimal'};
  fields = text
    .split('\n')
    .filter((line) => line !== '')
    .map((line) => {
      const [name, caption, selection, type, value, description, least, most, belowMost] = line.split('\t');
      return {name, caption, selection: selection === '1', type, value, description, least, most, belowMost: belowMost === '1'};
    });
  for (const field of fields) {
    const label = document.createElement('label');
    const input = document.createElement('input');
    input.type = 'text';
    input.id = field.selection ? `${field.name}-value` : field.name;
    input.name = field.name;
    input.placeholder = field.selection ? 'a panel item' : field.value;
    input.inputMode = field.selection ? 'decimal' : inputModes[field.type] ?? 'text';
    if (field.selection) input.addEventListener('input', showReplacedSelections);
    input.addEventListener('input', settingsChange);
    label.append(`${field.caption} `, input);
    const errorName = field.selection ? `${field.name}-value` : field.name;
    $('beyond').append(label, fieldError(errorName), describedBy(input, errorName));
    $(`describe-${errorName}`).textContent = field.description;
  }
  textOptions = [...fields.filter((field) => !field.selection).map((field) => field.name), 'seed'];
}

function radios(name) {
  return document.querySelectorAll(`input[name="${CSS.escape(name)}"]`);
}

function checkedItem(name) {
  const radio = document.querySelector(`input[name="${CSS.escape(name)}"]:checked`);
  return radio ? radio.value : '';
}

function checkItem(name, item) {
  for (const radio of radios(name)) radio.checked = radio.value === item;
}

// An item chosen takes the place of a typed threshold and of a value from the address.
function chooseItem(name) {
  delete offPanel[name];
  if (name === 'threshold') $('threshold-value').value = '';
  showReplacedSelections();
}

// Where a run takes a selection's value from elsewhere, none of its items is
// checked and its note says what the run takes; once it no longer does, the
// item checked before comes back.
function showReplacement(name, replacement) {
  if (replacement) {
    const checked = checkedItem(name);
    if (checked) replacedItem[name] = checked;
    checkItem(name, null);
  } else if (!checkedItem(name)) {
    const selection = selections.find((s) => s.name === name);
    checkItem(name, replacedItem[name] ?? selection.items[selection.defaultIndex]);
  }
  const note = $(`note-${name}`);
  note.textContent = replacement;
  note.hidden = replacement === '';
}

function showReplacedSelections() {
  const scenario = $('scenario').value.trim() !== '';
  const typed = $('threshold-value').value;
  for (const {name} of selections) {
    let replacement = '';
    if (name === 'condition' && scenario) replacement = 'Replaced by the scenario under “Beyond the panel”.';
    else if (name === 'threshold' && typed !== '') replacement = `Set to ${typed} under “Beyond the panel”.`;
    else if (name in offPanel)
      replacement = `The address gives ${JSON.stringify(offPanel[name])}, which is none of these: choose one.`;
    showReplacement(name, replacement);
  }
  for (const radio of radios('condition')) radio.disabled = scenario;
}

// The settings as they stand, with a seed drawn where none is given.
function settingsRun() {
  const options = [];
  let scenario = null;
  if ($('scenario').value.trim() !== '') {
    scenario = {name: scenarioName, text: $('scenario').value};
    options.push(['scenario', scenario.name]);
  }
  for (const {name} of selections) {
    if (name === 'condition' && scenario) continue;
    const typed = name === 'threshold' ? $('threshold-value').value : '';
    options.push([name, typed !== '' ? typed : checkedItem(name) || (offPanel[name] ?? '')]);
  }
  for (const name of textOptions) {
    const value = name === 'seed' && $('seed').value === '' ? randomSeed() : $(name).value;
    if (value !== '') options.push([name, value]);
  }
  return {options, scenario};
}

function randomSeed() {
  return String(crypto.getRandomValues(new Uint32Array(1))[0]);
}

// groupsim-cli's options for a run's settings. Each value goes after `=`, so
// that one starting with -- is read as the value it is.
function commandArgs({options}) {
  return options.map(([name, value]) => `--${name}=${value}`);
}

function seedOf({options}) {
  const seed = options.find(([name]) => name === 'seed');
  return seed ? seed[1] : null;
}

// The address's settings in its order, and what the page refuses in it
// before the model reads it: a name that is no setting, a display speed the
// page has not. An empty seed or a blank scenario is its field left empty:
// a seed is drawn, the condition holds.
function addressRun(search) {
  const params = new URLSearchParams(search);
  const options = [];
  let scenario = null;
  let problem = '';
  for (const [key, value] of params) {
    if (PageParameters.includes(key)) continue;
    if (!settingNames.includes(key)) {
      problem ||=
        `${JSON.stringify(key)} in the address is no setting of this page: correct or remove it. ` +
        `It takes ${listed([...settingNames, ...PageParameters])}.`;
    } else if (key === 'scenario') {
      if (value.trim() === '') continue;
      scenario = {name: DefaultScenarioName, text: value};
      options.push(['scenario', DefaultScenarioName]);
    } else if (key !== 'seed' || value !== '') {
      options.push([key, value]);
    }
  }
  const speeds = [...$('display').options].map((option) => option.value);
  if (params.has('display') && !speeds.includes(params.get('display')))
    problem ||=
      `The address's display ${JSON.stringify(params.get('display'))} is none of ${listed(speeds)}: ` +
      'correct or remove it.';
  return {options, scenario, problem};
}

function listed(words) {
  return words.length < 2 ? words.join('') : `${words.slice(0, -1).join(', ')} and ${words.at(-1)}`;
}

// The page's address with `seed` set before the page's own parameters; the
// rest stays as it was written.
function addressWithSeed(seed) {
  const has = (part, names) => names.some((name) => new URLSearchParams(part).has(name));
  const parts = location.search.slice(1).split('&').filter((part) => part !== '' && !has(part, ['seed']));
  const at = parts.findIndex((part) => has(part, PageParameters));
  parts.splice(at < 0 ? parts.length : at, 0, `seed=${seed}`);
  return `${location.pathname}?${parts.join('&')}${location.hash}`;
}

// Shows a run's settings in the controls, those the model refuses too, so
// that they can be mended where they stand.
function showInSettings({options, scenario}) {
  for (const [name, value] of options) {
    const selection = selections.find((s) => s.name === name);
    if (selection?.items.includes(value)) {
      checkItem(name, value);
      delete offPanel[name];
      if (name === 'threshold') $('threshold-value').value = '';
    } else if (name === 'threshold') {
      $('threshold-value').value = value;
      $('beyond').open = true;
    } else if (selection) {
      offPanel[name] = value;
    } else if (textOptions.includes(name)) {
      $(name).value = value;
      if (name !== 'seed') $('beyond').open = true;
    }
  }
  if (scenario) {
    scenarioName = scenario.name;
    $('scenario').value = scenario.text;
    $('beyond').open = true;
  }
  showReplacedSelections();
}

// The address that repeats a run: its settings, then `run`.
function runLink({options, scenario}) {
  const parts = options.map(
    ([name, value]) => `${encodeURIComponent(name)}=${encodeURIComponent(name === 'scenario' ? scenario.text : value)}`,
  );
  parts.push(`display=${$('display').value}`, 'run');
  return `${location.origin}${location.pathname}?${parts.join('&')}`;
}

// The speed's steps, slowest first; the last is as fast as the run goes.
// Agent by agent the most agents visited a second, so that at the slowest
// one agent at a time can be followed (a default run of 22 500 visits then
// lasts about 19 minutes); round by round the least time between two rounds,
// the slowest with room to spare over 2 s for a browser slow to show it.
const AgentsPerSecond = [20, 40, 80, 150, 300, 600, 1200, 2500, 5000, 10000];
const RoundMs = [2200, 1500, 1000, 700, 500, 350, 250, 150, 80, 40];

function pace() {
  const step = Number($('speed').value);
  return {agentsPerSecond: AgentsPerSecond[step] ?? null, roundMs: RoundMs[step] ?? null};
}

function showPace() {
  const {agentsPerSecond, roundMs} = pace();
  const display = $('display').value;
  let text = 'as fast as it goes';
  if (display === 'agent' && agentsPerSecond) text = `${agentsPerSecond} agents a second`;
  else if (display === 'round' && roundMs) text = `${roundMs / 1000} s a round`;
  else if (display === 'end' && agentsPerSecond) text = 'at the end: as fast as it goes';
  $('speed-text').value = text;
  $('speed').setAttribute('aria-valuetext', text);
}

function runState() {
  return document.body.dataset.runState ?? '';
}

function runActive() {
  return runState() === 'running' || runState() === 'paused';
}

// Asks the worker to set up `run`, and with `type` 'start' to run it at once.
function askWorker(type, run, extra = {}) {
  showMessage('');
  clearFieldErrors();
  clearTimeout(setupTimer);
  setupTimer = 0;
  settingsChanged = false;
  askedRuns.push(run);
  if (!runActive()) document.body.dataset.runState = 'setting-up';
  worker.postMessage({
    type,
    args: commandArgs(run),
    scenario: run.scenario,
    display: $('display').value,
    pace: pace(),
    ...extra,
  });
}

function startRun(run, once = false) {
  askWorker('start', run, {once});
}

function setUp(run = settingsRun()) {
  askWorker('setup', run);
}

// After a change of the settings, once they rest, a new world of them where no run is going on.
function settingsChange() {
  settingsChanged = true;
  clearTimeout(setupTimer);
  setupTimer = setTimeout(() => {
    setupTimer = 0;
    if (runActive()) return;
    // A run still being set up may be one that Go starts: the settings wait for it.
    if (askedRuns.length > 0) settingsChange();
    else setUp();
  }, SettingsPauseMs);
}

// Go runs the world set up, where it stands for the settings; otherwise a new one of them.
function go(once) {
  if (once && runState() === 'paused') worker.postMessage({type: 'round'});
  else if (runState() === 'ready' && !settingsChanged && askedRuns.length === 0) worker.postMessage({type: 'go', once});
  else startRun(settingsRun(), once);
}

function withSeed(run) {
  if (seedOf(run) !== null) return run;
  return {...run, options: [...run.options, ['seed', randomSeed()]]};
}

// A link for each of the run's files, before the command's.
function buildDownloads(text) {
  outputs = text
    .split('\n')
    .filter((line) => line !== '')
    .map((line) => {
      const [, name, fileName, format, type, source] = line.split('\t');
      return {name, fileName, format, type, source};
    });
  const commandItem = $('download-command').parentElement;
  for (const output of outputs) {
    const link = document.createElement('a');
    link.id = `download-${output.name}`;
    link.download = output.fileName;
    link.textContent = `${output.name[0].toUpperCase()}${output.name.slice(1)} (${output.format})`;
    const item = document.createElement('li');
    item.append(link);
    commandItem.before(item);
  }
}

function clearRun() {
  $('log').textContent = '';
  $('round').value = '0';
  $('position').value = '0';
  chart = null;
  chartColumns = [];
  for (const url of downloads) URL.revokeObjectURL(url);
  downloads = [];
  for (const link of document.querySelectorAll('#downloads a')) link.removeAttribute('href');
  $('download-scenario').hidden = true;
  clearHistory();
  showMonitors(null);
}

// No world on screen: the settings make none.
function clearWorld() {
  clearRun();
  shownRun = null;
  groupCount = 0;
  showKey();
  $('command').textContent = '';
  $('status').textContent = '';
  $('copy-link').disabled = true;
  const context = $('map').getContext('2d');
  context.clearRect(0, 0, 400, 400);
  $('chart').getContext('2d').clearRect(0, 0, $('chart').width, $('chart').height);
  setRunState('');
}

function hexColour(rgb) {
  return `#${rgb.toString(16).padStart(6, '0')}`;
}

function drawChart(update) {
  if (update.chart.reset) chartColumns = [];
  chartColumns.push(...update.chart.columns);
  chartShape = {groupCount: update.groupCount, population: update.population};
  if (update.chart.reset) {
    chart = new EvolutionChart(colours);
    chart.drawFrame();
  }
  if (!chart) return;
  for (const column of update.chart.columns) chart.drawRound(column, update.groupCount, update.population);
  if (!update.chart.reset && update.chart.columns.length === 0) return;
  showChart();
}

function showChart() {
  const context = $('chart').getContext('2d');
  context.putImageData(new ImageData(chart.image.rgba(), chart.image.width, chart.image.height), 0, 0);
  for (const label of ChartLabels) {
    context.font = `bold ${pointsToPixels(label.points)}px "Times New Roman", "Liberation Serif", serif`;
    context.textBaseline = 'top';
    context.fillStyle = hexColour(label.rgb);
    context.fillText(label.text, label.x, label.y);
  }
}

// The chart drawn again from its columns since its last frame, in the colours chosen.
function redrawChart() {
  if (!chart) return;
  chart = new EvolutionChart(colours);
  chart.drawFrame();
  for (const column of chartColumns) chart.drawRound(column, chartShape.groupCount, chartShape.population);
  showChart();
}

// One entry a group and one for the empty cells, in the map's colours.
function showKey() {
  const key = $('key');
  key.replaceChildren();
  if (groupCount === 0) return;
  for (let g = 1; g <= groupCount + 1; ++g) {
    const group = g <= groupCount ? g : 0;
    const entry = document.createElement('li');
    entry.dataset.group = String(group);
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    swatch.style.backgroundColor = hexColour(colours[group]);
    entry.append(swatch, group === 0 ? 'Empty cell' : `Group ${group}`);
    key.append(entry);
  }
}

// The monitors of the world as it stands, or blank without one.
function showMonitors(figures) {
  const list = $('monitor-groups');
  list.replaceChildren();
  $('like-share').value = figures?.likeShare || '–';
  const lastRow = historyChart?.rows.at(-1);
  $('changes').value = figures && lastRow && lastRow.round > 0 ? String(lastRow.changes) : '–';
  if (!figures) return;
  const agents = figures.groups.reduce((sum, group) => sum + group.count, 0);
  figures.groups.forEach((group, index) => {
    const entry = document.createElement('li');
    entry.dataset.group = String(index + 1);
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    swatch.style.backgroundColor = hexColour(colours[index + 1]);
    const share = agents > 0 ? ((100 * group.count) / agents).toFixed(1) : '0.0';
    entry.append(
      `${group.count} agents, ${share} % of all; like share ${group.likeShare || '–'}`,
    );
    entry.prepend(swatch);
    list.append(entry);
  });
}

const PhaseNames = {1: 'move', 2: 'change'};

function clearHistory() {
  clearTimeout(historyTimer);
  historyTimer = 0;
  historyChart?.plot?.destroy();
  historyChart = {rows: [], plot: null};
  $('history').dataset.rounds = '0';
  $('history-table').tHead.rows[0].replaceChildren(
    ...['Phase', 'Round', 'Changes'].map((caption) => headerCell(caption)),
  );
  $('history-table').tBodies[0].replaceChildren();
}

function headerCell(caption) {
  const cell = document.createElement('th');
  cell.scope = 'col';
  cell.textContent = caption;
  return cell;
}

// The history chart: each group's agents at every row of the counts, one
// point a round from the first phase's round 0 on, and a second phase's
// rounds after the first's.
function historyPlot(groups) {
  const width = Math.max(240, Math.min(640, $('history').clientWidth || 480));
  const series = [{label: 'Round'}];
  for (let g = 1; g <= groups; ++g)
    series.push({label: `Group ${g}`, stroke: hexColour(colours[g]), width: 2, value: (u, v) => (v == null ? '–' : `${v} agents`)});
  return new uPlot(
    {
      width,
      height: 260,
      series,
      // Counts from 0, so that the heights of the lines compare.
      scales: {x: {time: false}, y: {range: (u, least, most) => uPlot.rangeNum(0, Math.max(most, 1), 0.1, true)}},
      axes: [
        {label: 'Round of the run', values: (u, ticks) => ticks.map((t) => String(t))},
        {label: 'Agents', size: 60},
      ],
      cursor: {drag: {x: false, y: false}},
      legend: {markers: {show: true, width: 1, dash: 'solid', stroke: '#555', fill: (u, index) => hexColour(colours[index])}},
    },
    historyData(),
    $('history'),
  );
}

function historyData() {
  const rows = historyChart.rows;
  const data = [rows.map((_, index) => index)];
  for (let g = 0; g < groupCount; ++g) data.push(rows.map((row) => row.counts[g] ?? null));
  return data;
}

function addHistory(rows, state) {
  if (rows.length === 0) return;
  const body = $('history-table').tBodies[0];
  const head = $('history-table').tHead.rows[0];
  for (let g = head.cells.length - 2; g <= groupCount; ++g) head.append(headerCell(`Group ${g}`));
  for (const row of rows) {
    historyChart.rows.push(row);
    const line = body.insertRow();
    for (const value of [PhaseNames[row.phase], row.round, row.round > 0 ? row.changes : '', ...row.counts])
      line.insertCell().textContent = String(value);
  }
  $('history').dataset.rounds = String(historyChart.rows.length);
  drawHistory(state !== 'running');
}

// Draws the history's lines: at once, or while a run goes at most every
// HistoryDrawMs, so that drawing them never holds the map back.
function drawHistory(now) {
  if (typeof uPlot === 'undefined' || (!now && historyTimer)) return;
  clearTimeout(historyTimer);
  const draw = () => {
    historyTimer = 0;
    if (!historyChart.plot) historyChart.plot = historyPlot(groupCount);
    else historyChart.plot.setData(historyData());
  };
  if (now) draw();
  else historyTimer = setTimeout(draw, HistoryDrawMs);
}

// The history drawn again in the colours chosen.
function redrawHistory() {
  if (!historyChart?.plot) return;
  historyChart.plot.destroy();
  historyChart.plot = historyPlot(groupCount);
}

function showUpdate(update) {
  $('round').value = String(update.round);
  $('position').value = String(update.position);
  if (update.log) {
    const log = $('log');
    log.append(update.log);
    log.scrollTop = log.scrollHeight;
  }
  if (update.groupCount !== groupCount) {
    groupCount = update.groupCount;
    showKey();
  }
  drawChart(update);
  addHistory(update.rows, update.state);
  if (update.monitors) showMonitors(update.monitors);
  if (update.map) $('map').getContext('2d').putImageData(new ImageData(update.map, 400, 400), 0, 0);
  // A run's end is shown once its files are offered.
  if (update.state === 'running' || update.state === 'paused') setRunState(update.state);
}

function offer(id, blob) {
  const url = URL.createObjectURL(blob);
  downloads.push(url);
  $(id).href = url;
}

function offerDownloads(finished) {
  for (const {name, type, source} of outputs) {
    // A picture is the canvas of its name, as the page drew it.
    if (source === 'canvas') $(name).toBlob((blob) => offer(`download-${name}`, blob), type);
    else offer(`download-${name}`, new Blob([finished.texts[name]], {type}));
  }
  offer('download-command', new Blob([`${$('command').textContent}\n`], {type: 'text/plain'}));
  const scenarioLink = $('download-scenario');
  scenarioLink.hidden = !shownRun.scenario;
  if (shownRun.scenario) {
    scenarioLink.download = shownRun.scenario.name;
    offer('download-scenario', new Blob([shownRun.scenario.text], {type: 'text/plain'}));
  }
}

// Shows the palette chosen; the worker draws the map in it again.
function choosePalette() {
  const chosen = $('palette').value;
  colours = palettes[chosen] ?? palettes.panel;
  worker.postMessage({type: 'palette', palette: chosen});
  showKey();
  redrawChart();
  redrawHistory();
  for (const swatch of document.querySelectorAll('#monitor-groups .swatch'))
    swatch.style.backgroundColor = hexColour(colours[Number(swatch.parentElement.dataset.group)]);
}

// The pictures offered again as the canvases now show them.
function offerPictures() {
  for (const {name, type, source} of outputs) {
    if (source !== 'canvas' || !$(`download-${name}`).hasAttribute('href')) continue;
    $(name).toBlob((blob) => offer(`download-${name}`, blob), type);
  }
}

const fromWorker = {
  ready({
    palettes: groupPalettes,
    selections: selectionText,
    fields: fieldText,
    descriptions: descriptionText,
    settingNames: names,
    outputs: outputText,
  }) {
    palettes = groupPalettes;
    for (const option of $('palette').options) option.disabled = !(option.value in palettes);
    colours = palettes[$('palette').value] ?? palettes.panel;
    settingNames = names;
    for (const line of descriptionText.split('\n').filter((line) => line !== '')) {
      const [name, description] = line.split('\t');
      descriptions[name] = description;
    }
    buildSelections(selectionText);
    buildFields(fieldText);
    buildDownloads(outputText);
    buildAbout();
    $('describe-scenario').textContent = descriptions.scenario ?? '';
    setRunState('');
    performance.mark('groupsim-ready');
    // An experiment's address is experiment.js's; the single run keeps its settings.
    if (location.search === '' || new URLSearchParams(location.search).has('sweep')) {
      setUp();
      return;
    }
    const run = addressRun(location.search);
    showInSettings(run);
    if (run.problem) {
      showMessage(run.problem);
      return;
    }
    const params = new URLSearchParams(location.search);
    if (params.has('display')) $('display').value = params.get('display');
    showPace();
    if (params.has('run')) {
      // A link repeats its run only if it carries the seed drawn for it.
      if (seedOf(run) === null) {
        const seed = randomSeed();
        run.options.push(['seed', seed]);
        $('seed').value = seed;
        history.replaceState(null, '', addressWithSeed(seed));
      }
      startRun(run);
    } else {
      setUp(withSeed(run));
    }
  },
  refused({message, runKept}) {
    const refusedRun = askedRuns.shift();
    if (!runKept) clearWorld();
    showRefusal(message, refusedRun);
  },
  setUp({command}) {
    shownRun = askedRuns.shift();
    clearRun();
    $('command').textContent = command;
    $('copy-link').disabled = false;
    $('status').textContent = `Seed ${seedOf(shownRun)}`;
    setRunState('ready');
  },
  update(update) {
    showUpdate(update);
    if (update.state === 'running' && update.map) requestAnimationFrame(() => worker.postMessage({type: 'drawn'}));
  },
  repainted({map}) {
    $('map').getContext('2d').putImageData(new ImageData(map, 400, 400), 0, 0);
    offerPictures();
  },
  finished(finished) {
    performance.mark('groupsim-finished');
    document.body.dataset.runMs = finished.workMs.toFixed(1);
    $('status').textContent += ` · ${finished.state}, in ${finished.workMs.toFixed(0)} ms of the worker's time`;
    offerDownloads(finished);
    setRunState(finished.state);
  },
};

// Each setting with its description, for "About the model".
function buildAbout() {
  const list = $('about-settings');
  const captions = Object.fromEntries(selections.map(({name, caption}) => [name, caption]));
  for (const {name, caption} of fields) captions[name] ??= caption;
  captions.scenario = 'Scenario';
  for (const [name, description] of Object.entries(descriptions)) {
    const term = document.createElement('dt');
    term.textContent = captions[name] ?? name;
    const definition = document.createElement('dd');
    definition.textContent = description;
    list.append(term, definition);
  }
  const term = document.createElement('dt');
  term.textContent = 'Seed';
  const definition = document.createElement('dd');
  definition.textContent = $('describe-seed').textContent;
  list.append(term, definition);
}

if (fromFile) {
  $('file-note').hidden = false;
  showMessage('Opened as a file, this page cannot run: see the note at the top for how to open it.');
} else {
  worker.onmessage = (event) => fromWorker[event.data.type](event.data);
  if ('serviceWorker' in navigator) navigator.serviceWorker.register('offline_worker.js');
}

$('setup').addEventListener('click', () => setUp());
$('start').addEventListener('click', () => go(false));
$('go-once').addEventListener('click', () => go(true));
$('pause').addEventListener('click', () => worker.postMessage({type: runState() === 'paused' ? 'resume' : 'pause'}));
$('step').addEventListener('click', () => worker.postMessage({type: 'step'}));
$('stop').addEventListener('click', () => worker.postMessage({type: 'stop'}));
$('display').addEventListener('change', () => {
  showPace();
  worker.postMessage({type: 'display', display: $('display').value});
});
$('speed').addEventListener('input', () => {
  showPace();
  worker.postMessage({type: 'pace', pace: pace()});
});
$('palette').addEventListener('change', choosePalette);
$('seed').addEventListener('input', settingsChange);
$('scenario-file').addEventListener('change', async () => {
  const file = $('scenario-file').files[0];
  if (!file) return;
  // The name is the file's, as groupsim-cli would be given it, if it can name a file here.
  scenarioName = /^[^/\\]+$/.test(file.name) && !file.name.startsWith('.') ? file.name : DefaultScenarioName;
  $('scenario').value = await file.text();
  showReplacedSelections();
  settingsChange();
});
$('scenario').addEventListener('input', () => {
  if ($('scenario').value === '') scenarioName = DefaultScenarioName;
  showReplacedSelections();
  settingsChange();
});
$('copy-link').addEventListener('click', async () => {
  const link = runLink(shownRun);
  $('link').value = link;
  $('link').hidden = false;
  try {
    await navigator.clipboard.writeText(link);
    $('status').textContent = 'Link copied';
  } catch {
    $('link').select();
  }
});
showPace();
